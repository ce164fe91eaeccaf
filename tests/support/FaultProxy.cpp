/*
 * Relays connections between a workstation and the test database server on loopback. The
 * constructor binds a free loopback port and starts a thread whose run loop polls the wake pipe,
 * the listener and both sockets of each Link. Incoming bytes are split into wire packets. Client
 * commands after login are decoded and passed to fires, which logs them under the mutex and may
 * trigger the armed rule once: close before the command, drop the server's answer, or reply with a
 * made-up error packet. The test thread arms the rule and reads the log through the locking
 * accessors, and the destructor wakes and joins the thread.
 */
#include "FaultProxy.h"

#include "TestDb.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Capability bits of the handshake that would make the conversation unreadable.
constexpr quint32 CapCompress = 0x20;
constexpr quint32 CapSsl = 0x800;

constexpr int HeaderSize = 4;

// Reads size bytes starting at at, least significant first: bytes 05 01 00 give 0x000105, which is
// 261.
quint32 littleEndian(const QByteArray &bytes, int at, int size)
{
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<quint8>(bytes[at + i]);
    return v;
}

// Takes the next whole packet (header and body) off the front of in; false
// while it has not all arrived.
bool takePacket(QByteArray &in, QByteArray &packet, int &length)
{
    if (in.size() < HeaderSize)
        return false;
    // The header is a three-byte little-endian body length and a one-byte sequence number. For
    // example, a length of 8 needs 12 buffered bytes, so with 10 buffered it waits for more.
    length = static_cast<int>(littleEndian(in, 0, 3));
    if (in.size() < HeaderSize + length)
        return false;
    packet = in.left(HeaderSize + length);
    in.remove(0, HeaderSize + length);
    return true;
}

QString kindOf(quint8 command)
{
    switch (command) {
    case 0x01:
        return QStringLiteral("quit");
    case 0x02:
        return QStringLiteral("init_db");
    case 0x03:
        return QStringLiteral("query");
    case 0x0e:
        return QStringLiteral("ping");
    case 0x16:
        return QStringLiteral("prepare");
    case 0x17:
        return QStringLiteral("execute");
    case 0x18:
        return QStringLiteral("long_data");
    case 0x19:
        return QStringLiteral("close");
    case 0x1a:
        return QStringLiteral("reset");
    default:
        // Unknown codes are logged as two hex digits, so 5 becomes "0x05".
        return QStringLiteral("0x%1").arg(command, 2, 16, QLatin1Char('0'));
    }
}

// Only these kinds advance the counter that match receives as its index; pings, quits and the rest
// are logged but can never fire.
bool isCounted(const QString &kind)
{
    return kind == QLatin1String("query") || kind == QLatin1String("prepare") || kind == QLatin1String("execute");
}

// Sends all of bytes; false when the peer is gone.
bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE that would end
        // the test process.
        const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes sent or any error other than an interrupted call counts as the peer being
        // gone.
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// One workstation connection and its connection to the server.
struct Link {
    int id = 0;
    int client = -1;
    int server = -1;
    QByteArray fromClient;
    QByteArray fromServer;
    bool greeted = false;       // the server's greeting has passed
    bool answeredLogin = false; // the client's login packet has passed
    bool loggedIn = false;      // the server has accepted the login
    bool opaque = false;        // encrypted or compressed: passed on unread
    // Set when a prepare is passed on, so that the server's next packet is read as its answer.
    bool prepareWaiting = false;
    QString prepareSql;
    bool dropOnAnswer = false;
    // Statement ids from the server's prepare answers, mapped to their SQL, so that execute,
    // close, reset and long_data are logged with text.
    std::map<quint32, QString> statements;
    QString lastPrepared; // what statement id 0xffffffff stands for
    bool closed = false;

    // Safe to call more than once; run erases closed links after each poll round.
    void close()
    {
        if (closed)
            return;
        closed = true;
        ::close(client);
        ::close(server);
    }
};

} // namespace

// Only the proxy thread touches the members above the mutex once the thread has started; the
// members below it are read and written under the mutex by both threads.
struct FaultProxy::State {
    int targetPort = 0;
    int listener = -1;
    int port = 0;
    // The destructor writes to wake[1] so that poll returns and run stops.
    int wake[2] = {-1, -1};
    std::thread thread;
    std::vector<std::unique_ptr<Link>> links; // the proxy thread's alone

    // Shared with the test's thread.
    mutable std::mutex mutex;
    QList<Command> log;
    int accepted = 0;
    // Counted commands since the last arm, across all connections; each command's index is the
    // value before the increment.
    int counted = 0;
    bool armed = false;
    bool fired = false;
    Match match;
    Cut cut = Cut::Before;
    ServerError error;

    void run();
    void accept();
    void readFrom(Link &link, bool client);
    void clientPackets(Link &link);
    void serverPackets(Link &link);
    // Logs a command and tells whether the armed rule fires on it.
    bool fires(const Command &command, Cut &how, ServerError &answer);
};

void FaultProxy::State::run()
{
    for (;;) {
        std::vector<pollfd> fds;
        // The first two entries are fixed, so link i's client and server sockets sit at 2+2i and
        // 3+2i.
        fds.push_back({wake[0], POLLIN, 0});
        fds.push_back({listener, POLLIN, 0});
        for (const auto &l : links) {
            fds.push_back({l->client, POLLIN, 0});
            fds.push_back({l->server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            // A poll failure other than an interrupt ends the thread, closing every link below.
            break;
        }
        // Any event on the wake pipe, including a hang-up, stops the loop.
        if (fds[0].revents)
            break;
        const size_t polled = (fds.size() - 2) / 2;
        for (size_t i = 0; i < polled; ++i) {
            Link &l = *links[i];
            if (!l.closed && fds[2 + 2 * i].revents)
                readFrom(l, true);
            if (!l.closed && fds[3 + 2 * i].revents)
                readFrom(l, false);
        }
        // Closed links are erased before accept appends, so the next round rebuilds the descriptor
        // list from live links only.
        std::erase_if(links, [](const std::unique_ptr<Link> &l) { return l->closed; });
        if (fds[1].revents & POLLIN)
            accept();
    }
    for (auto &l : links)
        l->close();
    links.clear();
}

void FaultProxy::State::accept()
{
    // Each client gets its own server connection, made synchronously here before any of its bytes
    // are read.
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(targetPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        // The workstation sees the server unreachable.
        if (server >= 0)
            ::close(server);
        ::close(client);
        return;
    }
    // Without Nagle's delay each forwarded packet leaves at once.
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto link = std::make_unique<Link>();
    link->client = client;
    link->server = server;
    {
        std::lock_guard lock(mutex);
        // Ids start at 1, and accepted is read by connections() on the test thread, hence the
        // lock.
        link->id = ++accepted;
    }
    links.push_back(std::move(link));
}

void FaultProxy::State::readFrom(Link &link, bool client)
{
    char buffer[65536];
    // A read may hold part of a packet or several packets, which is why the bytes are buffered per
    // direction.
    const ssize_t n = ::recv(client ? link.client : link.server, buffer, sizeof buffer, 0);
    // An interrupted read leaves the data in the socket; the next poll reports it again.
    if (n < 0 && errno == EINTR)
        return;
    if (n <= 0) {
        // One side closed (a workstation's QUIT, a killed session): so does the other.
        link.close();
        return;
    }
    if (client) {
        link.fromClient.append(buffer, n);
        clientPackets(link);
    } else {
        link.fromServer.append(buffer, n);
        serverPackets(link);
    }
}

bool FaultProxy::State::fires(const Command &command, Cut &how, ServerError &answer)
{
    std::lock_guard lock(mutex);
    // Every command is logged, counted or not, before the rule is checked.
    log << command;
    if (!isCounted(command.kind))
        return false;
    // For example, after arm a query, ping, execute sequence gives the query index 0 and the
    // execute index 1.
    const int index = counted++;
    if (!armed || fired || !match(command, index))
        return false;
    fired = true;
    // The rule fires once and disarms itself, so later matching commands pass through.
    armed = false;
    how = cut;
    answer = error;
    return true;
}

void FaultProxy::State::clientPackets(Link &link)
{
    QByteArray out;
    // Unchanged packets are batched in out and sent together; a failed send closes the link and
    // makes flush return false.
    auto flush = [&] {
        const bool ok = out.isEmpty() || sendAll(link.server, out);
        out.clear();
        if (!ok)
            link.close();
        return ok;
    };
    while (!link.closed) {
        QByteArray &in = link.fromClient;
        // Once a link is opaque its bytes cannot be parsed, so everything is forwarded as it
        // arrives.
        if (link.opaque) {
            out += in;
            in.clear();
            break;
        }
        QByteArray packet;
        int length = 0;
        if (!takePacket(in, packet, length))
            break;
        const quint8 sequence = static_cast<quint8>(packet[3]);

        if (!link.loggedIn) {
            // The login and any exchange of the authentication method pass unread,
            // but a client that would encrypt or compress cannot be followed.
            if (!link.answeredLogin && length >= 4) {
                link.answeredLogin = true;
                if (littleEndian(packet, HeaderSize, 4) & (CapSsl | CapCompress)) {
                    link.opaque = true;
                    std::lock_guard lock(mutex);
                    log << Command{link.id, QStringLiteral("unreadable"), QString()};
                }
            }
            out += packet;
            continue;
        }
        if (sequence != 0 || length == 0) {
            // The rest of a command longer than one packet.
            out += packet;
            continue;
        }

        // The command code is the first body byte.
        const quint8 code = static_cast<quint8>(packet[HeaderSize]);
        Command command{link.id, kindOf(code), QString()};
        if (code == 0x03 || code == 0x16) {
            // Query and prepare carry their SQL text directly after the command code.
            command.sql = QString::fromUtf8(packet.mid(HeaderSize + 1));
        } else if ((code == 0x17 || code == 0x19 || code == 0x1a || code == 0x18) && length >= 5) {
            // The other four carry the statement id in the four bytes after the code; a known id
            // is looked up before falling back to lastPrepared.
            const quint32 id = littleEndian(packet, HeaderSize + 1, 4);
            const auto found = link.statements.find(id);
            if (found != link.statements.end())
                command.sql = found->second;
            else if (id == 0xffffffff)
                command.sql = link.lastPrepared;
            // Closing forgets the id, so a statement the server later gives the same id is not
            // logged with the old text.
            if (code == 0x19 && found != link.statements.end())
                link.statements.erase(found);
        }

        Cut how = Cut::Before;
        ServerError answer;
        if (!fires(command, how, answer)) {
            // Only a prepare that does not fire waits for its answer; a firing one either closes
            // the link or is answered here.
            if (code == 0x16) {
                link.prepareWaiting = true;
                link.prepareSql = command.sql;
            }
            out += packet;
            continue;
        }
        // Packets batched before the firing command are sent first, so the server sees earlier
        // commands in order.
        if (!flush())
            return;
        switch (how) {
        case Cut::Before:
            // The firing command never reaches the server.
            link.close();
            return;
        case Cut::DropAnswer:
            link.dropOnAnswer = true;
            // The command is forwarded, and serverPackets closes the link when the answer arrives.
            out += packet;
            break;
        case Cut::Error: {
            QByteArray payload;
            // Body layout: the 0xff marker, the code as two little-endian bytes, '#', a
            // five-character SQL state padded with '0' or cut, then the message. Code 1000
            // (0x03e8) gives bytes e8 03.
            payload += '\xff';
            payload += static_cast<char>(answer.code & 0xff);
            payload += static_cast<char>((answer.code >> 8) & 0xff);
            payload += '#';
            payload += answer.sqlState.toLatin1().leftJustified(5, '0', true);
            payload += answer.message.toUtf8();
            QByteArray reply;
            reply += static_cast<char>(payload.size() & 0xff);
            reply += static_cast<char>((payload.size() >> 8) & 0xff);
            reply += static_cast<char>((payload.size() >> 16) & 0xff);
            // The reply takes the sequence number after the command's, as a server answer would,
            // and the command itself is never forwarded.
            reply += static_cast<char>(sequence + 1);
            reply += payload;
            if (!sendAll(link.client, reply)) {
                link.close();
                return;
            }
            break;
        }
        }
    }
    flush();
}

void FaultProxy::State::serverPackets(Link &link)
{
    QByteArray out;
    while (!link.closed) {
        QByteArray &in = link.fromServer;
        if (link.opaque) {
            out += in;
            in.clear();
            break;
        }
        QByteArray packet;
        int length = 0;
        if (!takePacket(in, packet, length))
            break;
        // An empty packet gets 0xff, which matches neither the greeting's version 10 nor an OK's
        // 0x00.
        const quint8 first = length > 0 ? static_cast<quint8>(packet[HeaderSize]) : 0xff;

        if (!link.greeted) {
            link.greeted = true;
            // Protocol 10: version text, connection id, scramble, filler, then the
            // lower capability bits. The client is told that neither encryption nor
            // compression is on offer, so that the conversation stays readable.
            const int versionEnd = packet.indexOf('\0', HeaderSize + 1);
            // The caps offset skips the NUL, the four-byte connection id, eight scramble bytes and
            // one filler byte: a version "8.0" ends at 8, so the caps field starts at 22.
            const int caps = versionEnd + 1 + 4 + 8 + 1;
            // A greeting too short to hold the capability field is forwarded unchanged.
            if (first == 10 && versionEnd > 0 && caps + 2 <= packet.size()) {
                const quint32 offered = littleEndian(packet, caps, 2) & ~(CapSsl | CapCompress);
                packet[caps] = static_cast<char>(offered & 0xff);
                packet[caps + 1] = static_cast<char>((offered >> 8) & 0xff);
            }
        } else if (!link.loggedIn) {
            // The first OK after the greeting ends the login; packets before it, such as an
            // authentication method exchange, pass unchanged.
            if (first == 0x00)
                link.loggedIn = true;
        } else if (link.dropOnAnswer) {
            // The server has run the command: the answer goes nowhere.
            if (!out.isEmpty())
                sendAll(link.client, out);
            link.close();
            return;
        } else if (link.prepareWaiting) {
            link.prepareWaiting = false;
            // A prepare OK holds the statement id in the four bytes after its 0x00; only the first
            // packet of the answer is examined.
            if (first == 0x00 && length >= 5) {
                link.statements[littleEndian(packet, HeaderSize + 1, 4)] = link.prepareSql;
                link.lastPrepared = link.prepareSql;
            }
        }
        out += packet;
    }
    if (!out.isEmpty() && !sendAll(link.client, out))
        link.close();
}

FaultProxy::FaultProxy(int targetPort)
    : d(std::make_unique<State>())
{
    // A port of zero or less means the test database's own port.
    d->targetPort = targetPort > 0 ? targetPort : testdb::port();
    d->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    at.sin_port = 0;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (d->listener < 0 || ::bind(d->listener, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0
        || ::listen(d->listener, 16) != 0 || ::getsockname(d->listener, reinterpret_cast<sockaddr *>(&at), &size) != 0
        || ::pipe2(d->wake, O_CLOEXEC) != 0) {
        const std::string reason = std::strerror(errno);
        if (d->listener >= 0)
            ::close(d->listener);
        throw std::runtime_error("the fault proxy cannot listen: " + reason);
    }
    d->port = ntohs(at.sin_port);
    // The thread starts only after every field it reads is set.
    d->thread = std::thread([this] { d->run(); });
}

FaultProxy::~FaultProxy()
{
    const char stop = 1;
    // One byte on the wake pipe stops run, which closes every link before returning.
    while (::write(d->wake[1], &stop, 1) < 0 && errno == EINTR) {
    }
    // The join comes before the descriptors are closed, because the thread polls them.
    d->thread.join();
    ::close(d->listener);
    ::close(d->wake[0]);
    ::close(d->wake[1]);
}

int FaultProxy::port() const
{
    return d->port;
}

LogOn FaultProxy::logOn(const QString &name) const
{
    // The test database's logon with only the port changed, so the connection goes through the
    // proxy.
    LogOn l = testdb::logOn(name);
    l.port = QString::number(d->port);
    return l;
}

void FaultProxy::arm(Match match, Cut cut, const ServerError &error)
{
    // Replaces any earlier rule and restarts the count, so indexes are relative to this call.
    std::lock_guard lock(d->mutex);
    d->match = std::move(match);
    d->cut = cut;
    d->error = error;
    d->armed = true;
    d->fired = false;
    d->counted = 0;
}

void FaultProxy::armAt(int n, Cut cut, const ServerError &error)
{
    // n = 0 fires on the first counted command after arming.
    arm([n](const Command &, int index) { return index == n; }, cut, error);
}

void FaultProxy::armOn(const QString &text, Cut cut, const ServerError &error)
{
    arm(
        [text](const Command &c, int) {
            return (c.kind == QLatin1String("query") || c.kind == QLatin1String("execute"))
                   && c.sql.contains(text, Qt::CaseInsensitive);
        },
        cut, error);
}

void FaultProxy::disarm()
{
    std::lock_guard lock(d->mutex);
    // Leaves fired and the count as they are.
    d->armed = false;
}

bool FaultProxy::fired() const
{
    std::lock_guard lock(d->mutex);
    return d->fired;
}

int FaultProxy::counted() const
{
    std::lock_guard lock(d->mutex);
    return d->counted;
}

QList<FaultProxy::Command> FaultProxy::commands() const
{
    std::lock_guard lock(d->mutex);
    return d->log;
}

// Texts of the logged commands of one kind, in log order across all connections.
QStringList FaultProxy::statements(const QString &kind) const
{
    std::lock_guard lock(d->mutex);
    QStringList texts;
    for (const Command &c : std::as_const(d->log))
        if (c.kind == kind)
            texts << c.sql;
    return texts;
}

QStringList FaultProxy::lines() const
{
    std::lock_guard lock(d->mutex);
    QStringList lines;
    // Each line reads like "2 query: SELECT 1", the connection id first.
    for (const Command &c : std::as_const(d->log))
        lines << QStringLiteral("%1 %2: %3").arg(c.connection).arg(c.kind, c.sql);
    return lines;
}

void FaultProxy::clear()
{
    std::lock_guard lock(d->mutex);
    // Empties only the log; the count and fired are kept.
    d->log.clear();
}

int FaultProxy::connections() const
{
    std::lock_guard lock(d->mutex);
    // Counts every client that reached the server, closed connections included.
    return d->accepted;
}
