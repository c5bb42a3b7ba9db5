// Stand-in for the external section editor: owns the bus name
// org.hwx.KRVE2000, reads the index file it is started on, answers the
// conversation, keeps a transcript and edits the work file.
//
//   peer_krve2000 [--transcript FILE] [--script FILE] [--pid-file FILE] INDEXFILE
//
// --pid-file appends the process id, so that the test that made it start,
// even through the desktop's association, can end it.
//
// The transcript gets one line per event ("Index <line>", "Connect <topic>",
// "Poke <topic> <item> <data>", "Execute <topic> <command>",
// "AdviseStart <topic> <item>", "AdviseStop ...", "Disconnect <topic>",
// "Refused <what>"), flushed at once.
//
// Script lines (one each):
//   start-delay MS           claim the bus name only after MS milliseconds
//   refuse-connect           answer every Connect with false
//   refuse NAME              answer false to the poke item or the command NAME
//                            (a command matches when it begins with NAME)
//   slow NAME MS             answer NAME only after MS milliseconds
//   advise-during NAME ITEM DATA   send advise data while NAME waits for its answer
//   after NAME ACTION [ARGS] once NAME is answered: "advise ITEM DATA",
//                            "disconnect" or "exit"
// Tests drive it further through /org/hwx/KRVE2000/Test, interface
// org.hwx.KRVE2000.Test: Edit(s line) appends a line to the work file,
// Advise(s item, s data), Disconnect(), Exit().
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const QString kName = "org.hwx.KRVE2000";
const QString kPath = "/org/hwx/KRVE2000";

struct Rule {
    QString kind;  // refuse, slow, advise-during, after
    QString name;
    QStringList args;
};

std::vector<Rule> rules;
bool refuseConnect = false;
QString transcriptPath;
QString workFile;
QString topic;

void note(const QString& line) {
    if (transcriptPath.isEmpty())
        return;
    QFile f(transcriptPath);
    if (f.open(QIODevice::Append)) {
        f.write(line.toUtf8());
        f.write("\n");
    }
}

bool matches(const Rule& r, const QString& what) {
    return what == r.name || (r.name.startsWith('/') && what.startsWith(r.name + " "));
}

}  // namespace

class Conversation : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.hwx.KRVE2000.Conversation")
public slots:
    bool Connect(const QString& t) {
        note("Connect " + t);
        if (refuseConnect) {
            note("Refused Connect");
            return false;
        }
        topic = t;
        return true;
    }
    bool Poke(const QString& t, const QString& item, const QByteArray& value) {
        note("Poke " + t + " " + item + " " + QString::fromLatin1(value));
        return answer(item);
    }
    bool Execute(const QString& t, const QByteArray& command) {
        note("Execute " + t + " " + QString::fromLatin1(command));
        return answer(QString::fromLatin1(command));
    }
    bool AdviseStart(const QString& t, const QString& item) {
        note("AdviseStart " + t + " " + item);
        return answer(item);
    }
    bool AdviseStop(const QString& t, const QString& item) {
        note("AdviseStop " + t + " " + item);
        return answer(item);
    }
    bool Disconnect(const QString& t) {
        note("Disconnect " + t);
        return true;
    }

signals:
    void Advise(const QString& topic, const QString& item, const QByteArray& data);
    void Disconnected(const QString& topic);

public:
    void act(const QStringList& action) {
        if (action.isEmpty())
            return;
        if (action[0] == "advise" && action.size() >= 3) {
            note("Send " + action[1] + " " + action[2]);
            emit Advise(topic, action[1], action[2].toLatin1());
        } else if (action[0] == "disconnect") {
            note("Send Disconnected");
            emit Disconnected(topic);
        } else if (action[0] == "exit") {
            note("Exit");
            QDBusConnection::sessionBus().unregisterService(kName);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    }

private:
    bool answer(const QString& what) {
        bool ok = true;
        int delay = 0;
        for (const Rule& r : rules) {
            if (!matches(r, what))
                continue;
            if (r.kind == "refuse") {
                ok = false;
                note("Refused " + what);
            } else if (r.kind == "slow" && !r.args.isEmpty()) {
                delay = r.args[0].toInt();
            } else if (r.kind == "advise-during" && r.args.size() >= 2) {
                note("Send " + r.args[0] + " " + r.args[1]);
                emit Advise(topic, r.args[0], r.args[1].toLatin1());
            }
        }
        std::vector<QStringList> afterwards;
        for (const Rule& r : rules)
            if (r.kind == "after" && matches(r, what))
                afterwards.push_back(r.args);
        if (delay > 0 || !afterwards.empty()) {
            setDelayedReply(true);
            QDBusMessage reply = message().createReply(QVariant(ok));
            QTimer::singleShot(delay, this, [this, reply, afterwards] {
                QDBusConnection::sessionBus().send(reply);
                for (const QStringList& a : afterwards)
                    act(a);
            });
        }
        return ok;
    }
};

class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.hwx.KRVE2000.Test")
public:
    explicit Control(Conversation& c) : c_(c) {}
public slots:
    bool Edit(const QString& line) {
        QFile f(workFile);
        if (!f.open(QIODevice::Append))
            return false;
        f.write(line.toLatin1() + "\r\n");
        note("Edited " + line);
        return true;
    }
    bool Advise(const QString& item, const QString& data) {
        c_.act({"advise", item, data});
        return true;
    }
    bool Disconnect() {
        c_.act({"disconnect"});
        return true;
    }
    bool Exit() {
        QTimer::singleShot(0, &c_, [this] { c_.act({"exit"}); });
        return true;
    }

private:
    Conversation& c_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    QString scriptPath;
    QString index;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--transcript" && i + 1 < args.size())
            transcriptPath = args[++i];
        else if (args[i] == "--script" && i + 1 < args.size())
            scriptPath = args[++i];
        else if (args[i] == "--pid-file" && i + 1 < args.size()) {
            QFile pids(args[++i]);
            if (pids.open(QIODevice::Append))
                pids.write(QByteArray::number(QCoreApplication::applicationPid()) + "\n");
        }
        else
            index = args[i];
    }
    int startDelay = 0;
    if (!scriptPath.isEmpty()) {
        QFile f(scriptPath);
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& raw : f.readAll().split('\n')) {
                QStringList w = QString::fromUtf8(raw).split(' ', Qt::SkipEmptyParts);
                if (w.isEmpty())
                    continue;
                if (w[0] == "start-delay" && w.size() > 1)
                    startDelay = w[1].toInt();
                else if (w[0] == "refuse-connect")
                    refuseConnect = true;
                else if (w.size() >= 2)
                    rules.push_back({w[0], w[1], w.mid(2)});
            }
        }
    }
    // The index line: eight words, then the data path to the end of the line.
    QFile in(index);
    if (in.open(QIODevice::ReadOnly)) {
        QString line = QString::fromLatin1(in.readLine()).trimmed();
        note("Index " + line);
        QString rest = line;
        for (int k = 0; k < 8; ++k) {
            rest = rest.trimmed();
            const int blank = rest.indexOf(' ');
            if (k == 0)
                topic = rest.left(blank);
            rest = blank < 0 ? QString() : rest.mid(blank + 1);
        }
        workFile = rest.trimmed();
    } else {
        note("NoIndex " + index);
    }

    Conversation conversation;
    Control control(conversation);
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.registerObject(kPath, &conversation, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    bus.registerObject(kPath + "/Test", &control, QDBusConnection::ExportAllSlots);
    QTimer::singleShot(startDelay, &app, [&] {
        if (!bus.registerService(kName)) {
            note("NameTaken");
            app.exit(2);
            return;
        }
        note("Ready");
    });
    // Never outlive the bus of the test that started it, nor a test that forgot to end it.
    QTimer alive;
    QObject::connect(&alive, &QTimer::timeout, &app, [&] {
        if (!QDBusConnection::sessionBus().isConnected())
            app.quit();
    });
    alive.start(500);
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    return app.exec();
}

#include "krve2000.moc"
