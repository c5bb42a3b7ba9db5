// A stand-in for another program on the session bus: calls one method with
// one text argument and reports the boolean reply.
//   dbus_call <service> <path> <interface> <method> <text>
// Exit code: 0 reply true, 1 reply false, 2 no reply or an error.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 6)
        return 2;
    QDBusMessage call = QDBusMessage::createMethodCall(argv[1], argv[2], argv[3], argv[4]);
    call << QString::fromLocal8Bit(argv[5]);
    QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(reply.errorMessage()));
        return 2;
    }
    return reply.arguments().first().toBool() ? 0 : 1;
}
