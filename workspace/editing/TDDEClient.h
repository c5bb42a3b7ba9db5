// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TDDEClient: the program's one client of the external section editor's
// conversation service, a table of up to 128 conversations keyed by topic.
//
// The conversation runs over the session bus. The editor owns the bus name
// (org.hwx.KRVE2000 for the service "KRVE2000") and serves the object
// /org/hwx/KRVE2000 with the interface org.hwx.KRVE2000.Conversation:
//   methods  Connect(s topic) -> b, Poke(s topic, s item, ay value) -> b,
//            Execute(s topic, ay command) -> b, AdviseStart(s topic, s item) -> b,
//            AdviseStop(s topic, s item) -> b, Disconnect(s topic) -> b
//   signals  Advise(s topic, s item, ay data), Disconnected(s topic)
// A transaction succeeds only when the editor answers true within its time
// limit (pokes 2000 ms, executes and advise operations 3000 ms); a refusal,
// an error or a time-out is a failure.
//
// Signals count only when they come from the name's current owner and name
// a connected topic; a change of owner (the editor ended or was replaced)
// disconnects every connected topic. Advise texts are cut to 39 bytes for
// topic and item and 31 bytes for the data.
//
// Waiting: a transaction (and pause()) runs a local event loop, so the
// window keeps painting and answering. Notifications that arrive meanwhile,
// or while a Hold is alive, are queued and delivered from the event loop
// once nothing waits any more: a callback never runs inside a transaction of
// its own conversation, so a disconnect cannot pull the caller's view away
// from under it.
//
// Slot states: free -> in use (addConversation) -> connected (connect) ->
// in use again (the editor disconnected) ... -> free (removeConversation or
// the destructor, which also says Disconnect to the editor).

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <string>

class QDBusServiceWatcher;

namespace orvalin::workspace {

class TDDEClient : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    using DisconnectCallback = std::function<void(const std::string& topic)>;
    using AdviseCallback =
        std::function<void(const std::string& topic, const std::string& item, const std::string& data)>;

    static constexpr int kSlots = 128;
    static constexpr size_t kTopicMax = 20;
    static constexpr size_t kNameMax = 39;
    static constexpr size_t kDataMax = 31;

    struct Limits {
        int connectMs = 3000;
        int pokeMs = 2000;
        int executeMs = 3000;
        int adviseMs = 3000;
    };

    // service "KRVE2000" becomes the bus name "org.hwx.KRVE2000".
    TDDEClient(const std::string& service, DisconnectCallback onDisconnect, AdviseCallback onAdvise,
               QDBusConnection bus = QDBusConnection::sessionBus());
    ~TDDEClient() override;

    static QString busName(const std::string& service);
    static const char* objectPath() { return "/org/hwx/KRVE2000"; }
    static const char* interfaceName() { return "org.hwx.KRVE2000.Conversation"; }

    // Nonzero when there is no session bus: every operation then reports failure.
    int initialisationFailed() const { return initFailed_; }

    int addConversation(const std::string& topic);
    int removeConversation(const std::string& topic);
    int connect(const std::string& topic);
    int poke(const std::string& topic, const std::string& item, const std::string& data);
    int execute(const std::string& topic, const std::string& command);
    int adviseStart(const std::string& topic, const std::string& item, bool hot);
    int adviseStop(const std::string& topic, const std::string& item);

    // Waits ms milliseconds without blocking the window.
    void pause(int ms);

    // While a Hold lives, notifications wait (for a run of transactions that
    // belong together).
    class Hold {
    public:
        explicit Hold(TDDEClient& c) : c_(c) { ++c_.busy_; }
        ~Hold() { c_.release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        TDDEClient& c_;
    };

    // Delivers at once what the editor reported while a transaction waited
    // (nothing while one still waits): a run about to close hears its
    // editor's last reports first.
    void deliverPending();

    void setLimits(const Limits& l) { limits_ = l; }
    // Replaces the callbacks (the editor views supply them).
    void setCallbacks(DisconnectCallback onDisconnect, AdviseCallback onAdvise);

    int slotCount() const { return slotCount_; }
    // How many slots hold the topic; whether the first is connected.
    int topicCount(const std::string& topic) const;
    bool isConnected(const std::string& topic) const;
    bool waiting() const { return busy_ > 0; }

private slots:
    void onAdvise(const QString& topic, const QString& item, const QByteArray& data);
    void onDisconnected(const QString& topic);
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Slot {
        bool inUse = false;
        std::string topic;
        bool connected = false;
        QString owner;  // the editor's unique name that accepted the connection
    };
    struct Notice {
        bool disconnect = false;
        std::string topic, item, data;
    };

    int findTopic(const std::string& topic) const;
    bool call(const char* method, const QList<QVariant>& args, int timeoutMs, QString* sender = nullptr);
    // A transaction on the first slot of topic; 0 when it is not connected.
    int transact(const char* method, const std::string& topic, QList<QVariant> args, int timeoutMs);
    void releaseSlot(int index);
    void release();
    void queue(Notice n);
    // Delivers the queue from the event loop, once nothing waits.
    void scheduleDelivery();
    void deliver();
    QString currentOwner() const;

    QDBusConnection bus_;
    QString name_;
    int initFailed_ = 0;
    std::array<Slot, kSlots> slots_;
    int slotCount_ = 0;
    DisconnectCallback onDisconnect_;
    AdviseCallback onAdvise_;
    Limits limits_;
    int busy_ = 0;
    bool deliveryPending_ = false;
    std::deque<Notice> queue_;
    QDBusServiceWatcher* watcher_ = nullptr;
};

}  // namespace orvalin::workspace
