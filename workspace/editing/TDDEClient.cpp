// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/editing/TDDEClient.h"

#include "platform/MessageSink.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>

namespace orvalin::workspace {

namespace {

// Keeps a fixed table of conversations and moves traffic between it and the editor's bus object.
// Outgoing operations find their slot by topic, then go through one blocking call that runs a
// local event loop until a reply or time-out. Incoming signals are checked against the connected
// slots and become queued notices, which reach the callbacks only while the wait counter is zero.
// A topic must be added, then connected, before a poke, execute or advise can succeed. Slot table,
// counter and queue are shared without locks, so everything relies on running in one thread.
std::string cut(const QByteArray& bytes, size_t max) {
    return std::string(bytes.constData(), std::min<size_t>(static_cast<size_t>(bytes.size()), max));
}

}  // namespace

QString TDDEClient::busName(const std::string& service) {
    return QStringLiteral("org.hwx.") + QString::fromStdString(service);
}

TDDEClient::TDDEClient(const std::string& service, DisconnectCallback onDisconnect, AdviseCallback onAdvise,
                       QDBusConnection bus)
    : bus_(bus), name_(busName(service)), onDisconnect_(std::move(onDisconnect)), onAdvise_(std::move(onAdvise)) {
    // Without a bus there are no signal links and no watcher. addConversation then refuses too, so
    // the table stays empty and later lookups find nothing.
    if (!bus_.isConnected()) {
        initFailed_ = 1;
        return;
    }
    bus_.connect(name_, objectPath(), interfaceName(), "Advise", this,
                 SLOT(onAdvise(QString, QString, QByteArray)));
    bus_.connect(name_, objectPath(), interfaceName(), "Disconnected", this, SLOT(onDisconnected(QString)));
    watcher_ = new QDBusServiceWatcher(name_, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    QObject::connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &TDDEClient::onOwnerChanged);
}

TDDEClient::~TDDEClient() {
    // Releasing a slot leaves slotCount_ alone, so the bound stays valid throughout this loop.
    for (int i = 0; i < slotCount_; ++i)
        releaseSlot(i);
    if (!initFailed_) {
        bus_.disconnect(name_, objectPath(), interfaceName(), "Advise", this,
                        SLOT(onAdvise(QString, QString, QByteArray)));
        bus_.disconnect(name_, objectPath(), interfaceName(), "Disconnected", this, SLOT(onDisconnected(QString)));
    }
}

void TDDEClient::setCallbacks(DisconnectCallback onDisconnect, AdviseCallback onAdvise) {
    onDisconnect_ = std::move(onDisconnect);
    onAdvise_ = std::move(onAdvise);
}

int TDDEClient::addConversation(const std::string& topic) {
    if (initFailed_)
        return 0;
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots_[i];
        if (s.inUse)
            continue;
        s.inUse = true;
        // Lookups compare with this stored text, so a topic must have at most 20 bytes to be found
        // again under the name it was added with.
        s.topic = topic.substr(0, kTopicMax);
        s.connected = false;
        s.owner.clear();
        // slotCount_ is one past the highest slot in use, not the number in use. With slots 0 and
        // 2 freed and 1 still held, a new topic takes slot 0 and the count becomes 2. Removal
        // doesn't lower it, so loops up to it must still test inUse.
        slotCount_ = 0;
        for (int k = 0; k < kSlots; ++k)
            if (slots_[k].inUse)
                slotCount_ = k + 1;
        return 1;
    }
    return 0;
}

// Topics may occur more than once in the table; the lowest slot wins, and transactions, removal
// and isConnected act on that one.
int TDDEClient::findTopic(const std::string& topic) const {
    for (int i = 0; i < slotCount_; ++i)
        if (slots_[i].inUse && slots_[i].topic == topic)
            return i;
    return -1;
}

int TDDEClient::removeConversation(const std::string& topic) {
    const int i = findTopic(topic);
    if (i < 0)
        return 0;
    releaseSlot(i);
    return 1;
}

void TDDEClient::releaseSlot(int index) {
    Slot& s = slots_[index];
    if (!s.inUse)
        return;
    // Only a connected slot has a peer to tell. A slot the editor has already disconnected is
    // cleared silently.
    if (s.connected) {
        // Said, not waited for: the editor may already be gone.
        QDBusMessage m = QDBusMessage::createMethodCall(name_, objectPath(), interfaceName(), "Disconnect");
        m << QString::fromStdString(s.topic);
        m.setAutoStartService(false);
        bus_.send(m);
    }
    s = Slot{};
}

int TDDEClient::topicCount(const std::string& topic) const {
    int n = 0;
    for (int i = 0; i < slotCount_; ++i)
        if (slots_[i].inUse && slots_[i].topic == topic)
            ++n;
    return n;
}

bool TDDEClient::isConnected(const std::string& topic) const {
    const int i = findTopic(topic);
    return i >= 0 && slots_[i].connected;
}

bool TDDEClient::call(const char* method, const QList<QVariant>& args, int timeoutMs, QString* sender) {
    if (initFailed_)
        return false;
    QDBusMessage m = QDBusMessage::createMethodCall(name_, objectPath(), interfaceName(), method);
    m.setArguments(args);
    // The bus must not launch the editor just to answer; with no owner on the name the call simply
    // fails.
    m.setAutoStartService(false);
    // Taken before sending, so that signals handled by the loop below are queued and no callback
    // runs until this call has returned.
    Hold hold(*this);
    QDBusPendingCall pending = bus_.asyncCall(m, timeoutMs);
    if (!pending.isFinished()) {
        QDBusPendingCallWatcher watcher(pending);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!watcher.isFinished())
            loop.exec();
    }
    const QDBusMessage reply = pending.reply();
    // A time-out or a missing service arrives here as an error message, so it takes the same path
    // as a malformed answer.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return false;
    if (sender)
        *sender = reply.service();
    return reply.arguments().at(0).toBool();
}

int TDDEClient::connect(const std::string& topic) {
    for (int i = 0; i < slotCount_; ++i) {
        // Slots already connected are passed over, so with a duplicated topic each successful call
        // connects the next one. If the editor refuses, the search goes on to the next slot with
        // that topic.
        if (!slots_[i].inUse || slots_[i].topic != topic || slots_[i].connected)
            continue;
        QString sender;
        if (!call("Connect", {QString::fromStdString(topic)}, limits_.connectMs, &sender))
            continue;
        // The slot may have gone while the answer was awaited.
        Slot& s = slots_[i];
        // The wait ran an event loop, in which other code may have removed or reused this slot;
        // marking it connected then would tie the answer to the wrong conversation.
        if (!s.inUse || s.topic != topic)
            return 0;
        s.connected = true;
        // The replier's unique bus name is kept because incoming signals are matched against it,
        // not against the well-known name.
        s.owner = sender;
        return 1;
    }
    return 0;
}

// Refusal, error and time-out all come back as 0 and leave the slot connected; only a disconnect
// report, an owner change or a release ends the connection.
int TDDEClient::transact(const char* method, const std::string& topic, QList<QVariant> args, int timeoutMs) {
    const int i = findTopic(topic);
    if (i < 0 || !slots_[i].connected)
        return 0;
    // Each method takes the topic first, so a poke passing item and value goes out as topic, item,
    // value.
    args.prepend(QString::fromStdString(topic));
    return call(method, args, timeoutMs) ? 1 : 0;
}

namespace {

QVariant bytes(const std::string& s) {
    return QVariant::fromValue(QByteArray(s.data(), static_cast<qsizetype>(s.size())));
}

}  // namespace

int TDDEClient::poke(const std::string& topic, const std::string& item, const std::string& data) {
    return transact("Poke", topic, {QString::fromStdString(item), bytes(data)}, limits_.pokeMs);
}

int TDDEClient::execute(const std::string& topic, const std::string& command) {
    return transact("Execute", topic, {bytes(command)}, limits_.executeMs);
}

int TDDEClient::adviseStart(const std::string& topic, const std::string& item, bool hot) {
    // Every link the program asks for is hot: the data comes with each notice.
    (void)hot;
    return transact("AdviseStart", topic, {QString::fromStdString(item)}, limits_.adviseMs);
}

int TDDEClient::adviseStop(const std::string& topic, const std::string& item) {
    return transact("AdviseStop", topic, {QString::fromStdString(item)}, limits_.adviseMs);
}

void TDDEClient::pause(int ms) {
    Hold hold(*this);
    QEventLoop loop;
    // A negative wait counts as 0, which still gives the event loop a turn.
    QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
    loop.exec();
}

void TDDEClient::release() {
    // Waits nest: a transaction inside a Hold takes the counter from 1 to 2 and back to 1, and
    // delivery is scheduled only when the outer Hold brings it to 0.
    if (--busy_ == 0 && !queue_.empty())
        scheduleDelivery();
}

void TDDEClient::queue(Notice n) {
    queue_.push_back(std::move(n));
    if (busy_ == 0)
        scheduleDelivery();
}

void TDDEClient::scheduleDelivery() {
    // One queued delivery drains the whole queue, so a burst of notices needs a single event.
    if (deliveryPending_)
        return;
    deliveryPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before delivering, so a notice that arrives during a callback can schedule a
            // delivery of its own.
            deliveryPending_ = false;
            deliver();
        },
        Qt::QueuedConnection);
}

// A delivery already scheduled may still run afterwards; it then finds the queue empty and does
// nothing.
void TDDEClient::deliverPending() { deliver(); }

void TDDEClient::deliver() {
    // A queued delivery that runs inside someone's wait leaves the queue for
    // the end of that wait.
    while (busy_ == 0 && !queue_.empty()) {
        // Taken off the queue before its callback runs, so a nested delivery can't report the same
        // notice twice.
        Notice n = std::move(queue_.front());
        queue_.pop_front();
        if (n.disconnect) {
            if (n.topic.empty() && n.item == "nomatch") {
                platform::messageSink().messageBox({"DDECallbackHelper: NO conversations MATCH!", "",
                                                    platform::MsgButtons::Ok, platform::MsgIcon::None});
            } else if (onDisconnect_) {
                // Called through a copy, because the callback may itself replace the callbacks
                // with setCallbacks and so destroy the function being run.
                DisconnectCallback cb = onDisconnect_;
                cb(n.topic);
            }
        } else if (onAdvise_) {
            AdviseCallback cb = onAdvise_;
            cb(n.topic, n.item, n.data);
        }
    }
}

void TDDEClient::onAdvise(const QString& topic, const QString& item, const QByteArray& data) {
    const QString from = calledFromDBus() ? message().service() : QString();
    const std::string t = cut(topic.toUtf8(), kNameMax);
    for (int i = 0; i < slotCount_; ++i) {
        const Slot& s = slots_[i];
        // The sender must be the very peer that accepted this connection; notices from another
        // process, or for a topic not yet connected, are dropped silently.
        if (s.inUse && s.connected && s.owner == from && s.topic == t) {
            queue({false, t, cut(item.toUtf8(), kNameMax), cut(data, kDataMax)});
            return;
        }
    }
}

void TDDEClient::onDisconnected(const QString& topic) {
    const QString from = calledFromDBus() ? message().service() : QString();
    // The empty test comes first because currentOwner also returns an empty string when nobody
    // owns the name, and the two would compare equal.
    if (from.isEmpty() || from != currentOwner())
        return;
    const std::string t = cut(topic.toUtf8(), kNameMax);
    for (int i = 0; i < slotCount_; ++i) {
        Slot& s = slots_[i];
        if (s.inUse && s.connected && s.owner == from && s.topic == t) {
            // The slot changes at once though the callback comes later: transactions fail
            // immediately, and releasing the slot sends no Disconnect back. It stays in use, so
            // connect can be tried again.
            s.connected = false;
            s.owner.clear();
            queue({true, t, {}, {}});
            return;
        }
    }
    // The current owner named a topic with no connected slot. The empty topic with this item text
    // is the mark by which deliver shows a message instead of calling the callback.
    queue({true, {}, "nomatch", {}});
}

void TDDEClient::onOwnerChanged(const QString&, const QString& oldOwner, const QString&) {
    // No old owner means the name has just appeared, so no connection can have been lost.
    if (oldOwner.isEmpty())
        return;
    for (int i = 0; i < slotCount_; ++i) {
        Slot& s = slots_[i];
        // Slots already disconnected by the editor's own signal fail this test, so an editor that
        // says goodbye and then exits is reported once per topic.
        if (s.inUse && s.connected && s.owner == oldOwner) {
            s.connected = false;
            s.owner.clear();
            queue({true, s.topic, {}, {}});
        }
    }
}

// Asks the bus daemon and waits for its answer, so the result reflects the owner at this moment
// rather than one remembered from connecting.
QString TDDEClient::currentOwner() const {
    if (initFailed_ || !bus_.interface())
        return {};
    const QDBusReply<QString> r = bus_.interface()->serviceOwner(name_);
    return r.isValid() ? r.value() : QString();
}

}  // namespace orvalin::workspace
