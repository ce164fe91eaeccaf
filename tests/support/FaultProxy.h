#pragma once
// A TCP proxy between a workstation's connection and the test server that cuts
// the conversation at a chosen statement: it closes the connection before the
// statement reaches the server, closes it after the server has run the statement
// but before the answer reaches the workstation (a COMMIT that did commit, seen
// as a lost connection), or answers the statement with a server error of its own
// (a deadlock) without passing it on.
//
// It reads the client/server protocol just far enough to know the commands a
// workstation sends after its login: their kind and SQL text (an executed
// prepared statement is known by the text it was prepared from). Everything runs
// on a thread of its own with plain sockets, so the test's thread may block in
// database calls meanwhile. Connect through it with logOn().

#include "data/Session.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

class FaultProxy
{
public:
    enum class Cut {
        // Closes both connections without passing the command on: the server
        // rolls back the open transaction, the workstation sees a lost connection.
        Before,
        // Passes the command on, waits for the server's answer (so the server
        // has run it) and closes both connections without passing the answer on.
        DropAnswer,
        // Answers the command with an error packet instead of passing it on; the
        // connection stays usable.
        Error,
    };

    // The error a Cut::Error answers with; by default a deadlock, which is also
    // what a cluster reports for a conflict between its nodes.
    struct ServerError {
        int code = 1213;
        QString sqlState = QStringLiteral("40001");
        QString message = QStringLiteral("Deadlock found when trying to get lock; try restarting transaction");
    };

    struct Command {
        int connection = 0; // 1 for the first connection accepted, and so on
        // "query", "prepare", "execute", "close", "reset", "ping", "quit", "init_db",
        // or "0x.." for any other command byte.
        QString kind;
        // The statement's text for a query and a prepare; for an execute, a close
        // and a reset the text the statement was prepared from.
        QString sql;
    };

    // Which commands a rule looks at: query, prepare and execute, numbered from
    // 0 since the rule was armed. Called on the proxy's thread.
    using Match = std::function<bool(const Command &command, int index)>;

    // Starts listening on 127.0.0.1 on a free port and passes every connection on
    // to targetPort on 127.0.0.1 (by default the fixture's server).
    explicit FaultProxy(int targetPort = 0);
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    int port() const;
    // testdb::logOn(name), through the proxy.
    LogOn logOn(const QString &name) const;

    // Arms one rule (replacing an armed one that has not fired) and restarts the
    // count of counted(). The rule fires once; later commands and connections
    // pass unchanged.
    void arm(Match match, Cut cut, const ServerError &error);
    void arm(Match match, Cut cut) { arm(std::move(match), cut, ServerError()); }
    // At the n-th query, prepare or execute (0-based) from now on.
    void armAt(int n, Cut cut, const ServerError &error);
    void armAt(int n, Cut cut) { armAt(n, cut, ServerError()); }
    // At the first query or execute whose text contains text (case-insensitive).
    void armOn(const QString &text, Cut cut, const ServerError &error);
    void armOn(const QString &text, Cut cut) { armOn(text, cut, ServerError()); }
    void disarm();
    bool fired() const;
    // Queries, prepares and executes seen since the last arm().
    int counted() const;

    // The commands seen since the last clear(), of every connection, in order.
    QList<Command> commands() const;
    // The SQL texts of commands of one kind since the last clear().
    QStringList statements(const QString &kind) const;
    // The log as lines "connection kind: text", for a failure message.
    QStringList lines() const;
    void clear();
    // Connections accepted so far.
    int connections() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
