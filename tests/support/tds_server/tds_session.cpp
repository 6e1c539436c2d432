// The session of one client: packet framing, PRELOGIN, LOGIN7, SQL batches, RPC requests,
// transaction-manager requests and ATTENTION.
#include "tds_server.h"
#include "tds_sql.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qvtds {

namespace {

// Values of the type byte in the packet header. pReply is the only one the server sends; the rest
// arrive from the client, and a type that run() has no case for ends the session.
enum PacketType : uint8_t {
    pSqlBatch = 1, pRpc = 3, pReply = 4, pAttention = 6, pTransaction = 14, pLogin7 = 16, pPrelogin = 18,
};
// First byte of each element in a reply. The three DONE kinds differ by place: kDone closes a
// statement of a plain batch, kDoneInProc a statement inside a procedure call, and kDoneProc the
// call itself.
enum Token : uint8_t {
    kColMetadata = 0x81, kRow = 0xD1, kReturnStatus = 0x79, kError = 0xAA, kInfo = 0xAB,
    kReturnValue = 0xAC, kLoginAck = 0xAD, kEnvChange = 0xE3, kDone = 0xFD, kDoneProc = 0xFE,
    kDoneInProc = 0xFF,
};
// Bits combined in a DONE token's status. dCount says the row count field is meaningful, and dMore
// says another DONE follows.
enum DoneStatus : uint16_t { dFinal = 0, dMore = 0x1, dError = 0x2, dCount = 0x10, dAttention = 0x20 };

// The length field has 16 bits and could announce up to 65535 bytes; a larger value than this is
// refused before a buffer is allocated for the packet body.
constexpr int kMaxPacket = 32768;
constexpr int kMaxMessage = 64 * 1024 * 1024;
constexpr int kMaxLogin = 128 * 1024;
constexpr int kMaxParams = 2100;
// Clients below kTds71 are turned away at log-on, and newer ones than kTds74 are brought down to
// it.
constexpr uint32_t kTds74 = 0x74000004;
constexpr uint32_t kTds71 = 0x71000001;

// Tokens of one reply; the last DONE-type token gets its "more" bit cleared when finished.
class TokenStream {
public:
    explicit TokenStream(const WireVersion& v) : m_version(v) {}
    ByteWriter& w() { return m_w; }
    const WireVersion& version() const { return m_version; }

    // Writes a DONE-type token and remembers where it starts. Callers set dMore on every one that
    // may be followed by another, because finish() clears the bit on whichever turns out to be
    // last. A negative count is written as 0; the caller expresses "no count" by leaving out
    // dCount. The count field is 8 or 4 bytes wide depending on the negotiated version.
    void done(uint8_t token, uint16_t status, uint16_t curCmd, qint64 count)
    {
        m_lastDone = m_w.size();
        m_w.u8(token);
        m_w.u16(status);
        m_w.u16(curCmd);
        if (m_version.wideRowCount())
            m_w.u64(uint64_t(count < 0 ? 0 : count));
        else
            m_w.u32(uint32_t(count < 0 ? 0 : count));
    }
    bool hasDone() const { return m_lastDone >= 0; }
    // The errors (severity above 10) the reply holds so far.
    int errors() const { return m_errors; }
    void message(uint8_t token, int number, int state, int severity, const QString& text,
                 const QString& server, const QString& proc, int line)
    {
        // runStatement compares this counter before and after running a text to see whether it
        // failed, so informational severities of 10 and below must not be counted.
        if (token == kError && severity > 10)
            ++m_errors;
        m_w.u8(token);
        // The length is not known until the strings are written, so a zero goes in first and is
        // patched at the end. It counts what follows the length field itself, hence the 2
        // subtracted.
        int lenPos = m_w.size();
        m_w.u16(0);
        m_w.u32(uint32_t(number));
        m_w.u8(uint8_t(state));
        m_w.u8(uint8_t(severity));
        m_w.usVarchar(text);
        m_w.bVarchar(server);
        m_w.bVarchar(proc);
        if (m_version.wideRowCount())
            m_w.u32(uint32_t(line));
        else
            m_w.u16(uint16_t(line));
        m_w.patchU16(lenPos, uint16_t(m_w.size() - lenPos - 2));
    }
    // Tells the client that a piece of session state has changed. The types used here are 1 for
    // the database, 2 for the language and 4 for the packet size; the new value precedes the old
    // one on the wire.
    void envChange(uint8_t type, const QString& newValue, const QString& oldValue)
    {
        m_w.u8(kEnvChange);
        int lenPos = m_w.size();
        m_w.u16(0);
        m_w.u8(type);
        m_w.bVarchar(newValue);
        m_w.bVarchar(oldValue);
        m_w.patchU16(lenPos, uint16_t(m_w.size() - lenPos - 2));
    }
    // The same token for binary values: 7 carries the collation, 8 the descriptor of a begun
    // transaction as the new value, 9 and 10 the descriptor of a committed or rolled back one as
    // the old value.
    void envChangeBytes(uint8_t type, const QByteArray& newValue, const QByteArray& oldValue)
    {
        m_w.u8(kEnvChange);
        int lenPos = m_w.size();
        m_w.u16(0);
        m_w.u8(type);
        m_w.bVarbyte(newValue);
        m_w.bVarbyte(oldValue);
        m_w.patchU16(lenPos, uint16_t(m_w.size() - lenPos - 2));
    }
    void returnStatus(int status) { m_w.u8(kReturnStatus); m_w.u32(uint32_t(status)); }
    void append(const QByteArray& b) { m_w.bytes(b); }
    // Closes the reply. One without any DONE gets a plain final one, so m_lastDone is always valid
    // below.
    QByteArray finish()
    {
        if (m_lastDone < 0)
            done(kDone, dFinal, 0, 0);
        QByteArray out = m_w.take();
        // The status follows the token byte, and its low byte holds dMore. A last token written
        // with dMore | dCount (0x11) leaves as 0x10, while the count, error and attention bits
        // survive. Without this the client would go on waiting for more.
        out[m_lastDone + 1] = char(uint8_t(out[m_lastDone + 1]) & ~uint8_t(dMore));
        return out;
    }

private:
    WireVersion m_version;
    ByteWriter m_w;
    int m_lastDone = -1;
    int m_errors = 0;
};

// Encodes into a writer of its own instead of the reply stream. If a column or value cannot be
// encoded and an exception is thrown, nothing half-written has reached the stream, and writeAnswer
// can put an error there instead. Without rows only the column description is produced, for
// metadata-only requests.
QByteArray encodeResultSet(const ResultSet& rs, const WireVersion& v, bool withRows)
{
    ByteWriter w;
    if (rs.columns.size() > 4096)
        throw std::invalid_argument("too many columns");
    QList<ColumnType> types;
    w.u8(kColMetadata);
    w.u16(uint16_t(rs.columns.size()));
    for (const Column& c : rs.columns) {
        ColumnType t = wireType(c.type, v);
        types << t;
        if (v.wideRowCount())
            w.u32(0);
        else
            w.u16(0);
        uint16_t flags = 0x0008;  // read/write
        if (c.nullable)
            flags |= 0x0001;
        // An identity column loses the read/write bit and gains 0x0010: a nullable ordinary column
        // has flags 0x0009, a non-null identity column 0x0010.
        if (c.identity)
            flags = uint16_t((flags & ~0x0008) | 0x0010);
        w.u16(flags);
        writeTypeInfo(w, t);
        w.bVarchar(c.name);
    }
    if (withRows) {
        for (const QVariantList& row : rs.rows) {
            w.u8(kRow);
            // Driven by the columns, not by the row: a short row is filled up with NULLs and
            // surplus values are ignored, so each row on the wire matches the metadata.
            for (int i = 0; i < types.size(); ++i)
                writeValue(w, types[i], i < row.size() ? row[i] : QVariant());
        }
    }
    return w.take();
}

// What sp_prepare or sp_prepexec stores under a handle, so that a later sp_execute, which brings
// only the handle and values, can bind the statement again.
struct Prepared {
    QString statement;
    QString declaration;
};

// State and request loop of one connection. A single thread runs it, reading one request, writing
// its complete reply and only then reading the next, so the members need no lock. Waiting for a
// delay is the one time it reads from the socket in the middle of a request. Database, transaction
// and SET state live here and last across requests until the connection ends.
class Session {
public:
    Session(int fd, int number, const ServerConfig& config)
        : m_fd(fd), m_number(number), m_config(config), m_database(config.defaultDatabase) {}

    // Runs in two phases: log-on, then requests. A normal disconnect between messages returns,
    // while a protocol fault throws and is caught in serveConnection. LOGIN7 may come without a
    // PRELOGIN before it, and a refused log-on ends the session after its reply, if any, is sent.
    void run()
    {
        uint8_t type;
        QByteArray payload;
        // Before log-on only PRELOGIN (once) and LOGIN7 are accepted.
        bool preloginSeen = false;
        while (!m_loggedIn) {
            if (!readMessage(&type, &payload))
                return;
            if (type == pPrelogin && !preloginSeen) {
                preloginSeen = true;
                handlePrelogin(payload);
            } else if (type == pLogin7) {
                if (!handleLogin(payload))
                    return;
            } else {
                throw ProtocolError("unexpected message before log-on");
            }
        }
        for (;;) {
            if (!readMessage(&type, &payload))
                return;
            switch (type) {
            case pSqlBatch: handleBatch(payload); break;
            case pRpc: handleRpc(payload); break;
            case pTransaction: handleTransaction(payload); break;
            // An attention read here found no statement running, for instance because the reply
            // had already been sent when the client cancelled. It still gets its acknowledgement,
            // a DONE with the attention bit.
            case pAttention: {
                TokenStream ts(m_version);
                ts.done(kDone, dAttention, 0, 0);
                send(ts.finish());
                break;
            }
            default:
                throw ProtocolError("unsupported message type");
            }
        }
    }

private:
    // ---- framing ----
    bool readExact(char* buf, int n, bool eofOk)
    {
        // Collects exactly n bytes over as many recv calls as it takes. It returns false only when
        // the connection ends, or reading fails, before the first byte and eofOk is set; ending
        // after part of the data throws. Callers that pass eofOk as false can therefore ignore the
        // result.
        int got = 0;
        while (got < n) {
            ssize_t r = ::recv(m_fd, buf + got, size_t(n - got), 0);
            if (r == 0) {
                if (got == 0 && eofOk)
                    return false;
                throw ProtocolError("connection closed inside a packet");
            }
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                if (got == 0 && eofOk)
                    return false;
                throw ProtocolError("read failed");
            }
            got += int(r);
        }
        return true;
    }

    // Joins packets into one message until the end-of-message bit 0x01 appears. The packets must
    // agree in type, and the total size is checked before each body is appended. False means that
    // the client closed the connection between messages.
    bool readMessage(uint8_t* type, QByteArray* payload)
    {
        payload->clear();
        bool first = true;
        for (;;) {
            char header[8];
            if (!readExact(header, 8, first))
                return false;
            uint8_t t = uint8_t(header[0]);
            uint8_t status = uint8_t(header[1]);
            // The length is big-endian and includes the 8 header bytes: 0x10 0x00 means 4096, a
            // body of 4088 bytes. Values below 8 would give a negative body size and are refused
            // first.
            int length = (uint8_t(header[2]) << 8) | uint8_t(header[3]);
            if (length < 8 || length > kMaxPacket)
                throw ProtocolError("bad packet length");
            if (first)
                *type = t;
            else if (t != *type)
                throw ProtocolError("packet type changes inside a message");
            QByteArray body(length - 8, '\0');
            if (length > 8)
                readExact(body.data(), length - 8, false);
            if (payload->size() + body.size() > kMaxMessage)
                throw ProtocolError("message too long");
            payload->append(body);
            first = false;
            // Tested before the end bit, since both may be set on the same packet: the collected
            // data is dropped and reading goes on. Setting first again lets the next message have
            // another type and lets the client disconnect here without a fault.
            if (status & 0x02) {  // the client abandoned this message
                payload->clear();
                first = true;
                continue;
            }
            if (status & 0x01)
                return true;
        }
    }

    // Splits a reply into packets of the negotiated size, each with its own header. With 4096-byte
    // packets, 5000 bytes of data leave as 4088 bytes under length 4096 and 912 bytes under length
    // 920, and only the second carries the end bit. The do loop sends one bare header when the
    // data is empty, so the client still sees an end of message.
    void send(const QByteArray& data, uint8_t type = pReply)
    {
        const int chunk = m_packetSize - 8;
        int pos = 0;
        do {
            int n = qMin(chunk, int(data.size()) - pos);
            bool last = pos + n >= data.size();
            QByteArray packet;
            packet.reserve(n + 8);
            packet.append(char(type));
            packet.append(char(last ? 0x01 : 0x00));
            packet.append(char((n + 8) >> 8));
            packet.append(char((n + 8) & 0xff));
            packet.append(char(0));
            packet.append(char(m_number & 0xff));
            // The id is an 8-bit counter running across replies; after 255 it wraps to 0.
            packet.append(char(m_packetId++));
            packet.append(char(0));
            packet.append(data.constData() + pos, n);
            int sent = 0;
            // A send may take only part of the packet, so the rest is offered again. MSG_NOSIGNAL
            // turns a vanished client into an error return here; a SIGPIPE would by default end
            // the whole test process.
            while (sent < packet.size()) {
                ssize_t r = ::send(m_fd, packet.constData() + sent, size_t(packet.size() - sent), MSG_NOSIGNAL);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    throw ProtocolError("write failed");
                sent += int(r);
            }
            pos += n;
        } while (pos < data.size());
    }

    void event(const QString& line)
    {
        if (m_config.logEvent)
            m_config.logEvent(QStringLiteral("[%1] %2").arg(m_number).arg(line));
    }

    // ---- PRELOGIN ----
    void handlePrelogin(const QByteArray& payload)
    {
        ByteReader r(payload);
        uint8_t clientEncryption = 2;
        // The option table is a list of token, offset and length, ended by 0xFF. At most 64
        // entries are read, and each must point inside the message before its data is touched.
        // Only the encryption option is used.
        for (int i = 0; i < 64; ++i) {
            uint8_t option = r.u8();
            if (option == 0xFF)
                break;
            uint16_t offset = r.u16be();
            uint16_t length = r.u16be();
            if (int(offset) + int(length) > payload.size())
                throw ProtocolError("PRELOGIN option outside the message");
            if (option == 1 && length >= 1)
                clientEncryption = uint8_t(payload[offset]);
        }
        if (clientEncryption == 3 /* required */) {
            event(QStringLiteral("client requires encryption, which this server does not offer"));
        }
        QStringList parts = m_config.productVersion.split(QLatin1Char('.'));
        auto part = [&](int i) { return i < parts.size() ? parts[i].toUInt() : 0u; };
        ByteWriter opts, data;
        const int count = 5;
        // Offsets count from the start of the message, so the data begins after five 5-byte
        // entries and the terminator, at 26. The version takes 26 to 31, encryption 32, the next
        // option 33, the empty one points to 34 with length 0, and the last byte is at 34. Adding
        // an option means raising count, or every offset is wrong.
        int base = count * 5 + 1;
        auto option = [&](uint8_t token, const QByteArray& value) {
            opts.u8(token);
            opts.u16be(uint16_t(base + data.size()));
            opts.u16be(uint16_t(value.size()));
            data.bytes(value);
        };
        ByteWriter ver;
        ver.u8(uint8_t(part(0)));
        ver.u8(uint8_t(part(1)));
        ver.u16be(uint16_t(part(2)));
        ver.u16(uint16_t(part(3)));
        option(0, ver.data());
        option(1, QByteArray(1, char(2)));  // encryption not supported
        option(2, QByteArray(1, char(0)));
        option(3, QByteArray());
        option(4, QByteArray(1, char(0)));  // no MARS
        opts.u8(0xFF);
        send(opts.data() + data.data());
    }

    // ---- LOGIN7 ----
    bool handleLogin(const QByteArray& payload)
    {
        // Reads the fixed part of LOGIN7 in wire order, checks version, password and database in
        // that order, and answers with the session's settings and LOGINACK. Returns false when the
        // log-on is refused.
        ByteReader r(payload);
        uint32_t length = r.u32();
        // The fixed part read here needs at least 36 bytes. The announced length, which may be
        // shorter than the payload, is then the limit against which the field offsets are checked.
        if (length < 36 || length > uint32_t(payload.size()) || length > uint32_t(kMaxLogin))
            throw ProtocolError("bad LOGIN7 length");
        uint32_t version = r.u32();
        uint32_t packetSize = r.u32();
        r.skip(4 * 3);  // client program version, process id, connection id
        r.skip(4);      // option flags
        r.skip(8);      // time zone, LCID
        // Reads the next offset and length pair and fetches the text it points to. Each call moves
        // the reader by 4 bytes, so the calls below must stay in wire order, including those whose
        // result is dropped. The length counts UTF-16 units, hence the doubling, and an offset
        // below 36 would point into the fixed part.
        auto field = [&](bool password = false) -> QString {
            uint16_t offset = r.u16();
            uint16_t chars = r.u16();
            if (chars == 0)
                return {};
            if (uint32_t(offset) + uint32_t(chars) * 2 > length || offset < 36)
                throw ProtocolError("LOGIN7 field outside the record");
            QByteArray raw = payload.mid(offset, chars * 2);
            if (password) {
                // LOGIN7 carries the password with the two halves of each byte swapped and then
                // XORed with 0xA5; this undoes it in reverse order. The letter "a" (0x61) arrives
                // as 0xB3: the XOR gives 0x16, and the swap gives 0x61 again.
                for (char& c : raw) {
                    uint8_t b = uint8_t(c) ^ 0xA5;
                    c = char(uint8_t((b << 4) | (b >> 4)));
                }
            }
            ByteReader fr(raw);
            return fr.ucs2(chars);
        };
        field();                       // host name
        QString user = field();
        QString password = field(true);
        QString app = field();
        field();                       // server name
        r.skip(4);                     // extension / unused
        field();                       // client interface name
        QString language = field();
        QString database = field();
        // The rest (client id, SSPI, attach file, change password) is not needed.

        if (version < kTds71) {
            event(QStringLiteral("refused a client of protocol version %1").arg(version, 8, 16, QLatin1Char('0')));
            return false;
        }
        // Set before the reply stream is created, because TokenStream copies the version and
        // chooses its field widths by it.
        m_version.tds = qMin(version, kTds74);
        if (packetSize == 0)
            packetSize = 4096;
        // Zero means the client leaves the choice to the server. The bounded size is used from the
        // log-on reply onwards and is announced to the client in the type 4 change below.
        m_packetSize = int(qBound<uint32_t>(512, packetSize, 32767));
        m_user = user;
        event(QStringLiteral("log-on of %1 (%2), protocol %3").arg(user, app).arg(m_version.tds, 8, 16, QLatin1Char('0')));

        TokenStream ts(m_version);
        if (!m_config.password.isNull() && !m_config.password.isEmpty() && password != m_config.password) {
            ts.message(kError, 18456, 1, 14, QStringLiteral("Login failed for user '%1'.").arg(user),
                       m_config.serverName, QString(), 1);
            ts.done(kDone, dError, 0, 0);
            send(ts.finish());
            return false;
        }
        // Without a requested database the session keeps the configured default, which is not
        // looked up. A requested one is stored in the server's spelling, and an unknown one ends
        // the log-on with 4060 followed by 18456.
        if (!database.isEmpty()) {
            QString known = knownDatabase(database);
            if (known.isEmpty()) {
                ts.message(kError, 4060, 1, 11,
                           QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed.").arg(database),
                           m_config.serverName, QString(), 1);
                ts.message(kError, 18456, 1, 14, QStringLiteral("Login failed for user '%1'.").arg(user),
                           m_config.serverName, QString(), 1);
                ts.done(kDone, dError, 0, 0);
                send(ts.finish());
                return false;
            }
            m_database = known;
        }
        if (!language.isEmpty())
            m_language = language;
        ts.envChange(1, m_database, QStringLiteral("master"));
        ts.message(kInfo, 5701, 2, 0, QStringLiteral("Changed database context to '%1'.").arg(m_database),
                   m_config.serverName, QString(), 1);
        ts.envChangeBytes(7, serverCollation(), QByteArray());
        ts.envChange(2, m_language, QString());
        ts.message(kInfo, 5703, 1, 0, QStringLiteral("Changed language setting to %1.").arg(m_language),
                   m_config.serverName, QString(), 1);
        // LOGINACK
        ByteWriter& w = ts.w();
        w.u8(kLoginAck);
        int lenPos = w.size();
        w.u16(0);
        w.u8(1);  // T-SQL
        w.u32be(m_version.tds);
        w.bVarchar(QStringLiteral("Microsoft SQL Server"));
        QStringList parts = m_config.productVersion.split(QLatin1Char('.'));
        auto part = [&](int i) { return i < parts.size() ? parts[i].toUInt() : 0u; };
        // For the version "15.0.2000.5" this writes 15, 0 and the big-endian build number 2000
        // (0x07 0xD0); the fourth part is not sent here. Parts that are missing or not numeric
        // count as 0.
        w.u8(uint8_t(part(0)));
        w.u8(uint8_t(part(1)));
        w.u16be(uint16_t(part(2)));
        w.patchU16(lenPos, uint16_t(w.size() - lenPos - 2));
        ts.envChange(4, QString::number(m_packetSize), QString::number(m_packetSize));
        ts.done(kDone, dFinal, 0, 0);
        send(ts.finish());
        // Set only after the whole reply has been sent; it ends the log-on loop in run() and opens
        // the request loop.
        m_loggedIn = true;
        return true;
    }

    // ---- requests ----
    int skipAllHeaders(const QByteArray& payload)
    {
        // Returns the number of bytes to skip before the actual request. The total counts its own
        // 4 bytes and each header its own 4-byte length and 2-byte type: a total of 22 may hold
        // one header of 18 bytes, and the request then starts at 22.
        if (!m_version.hasMaxTypes())  // before 7.2 there are no headers
            return 0;
        ByteReader r(payload);
        uint32_t total = r.u32();
        if (total < 4 || total > uint32_t(payload.size()))
            throw ProtocolError("bad ALL_HEADERS length");
        int pos = 4;
        for (int i = 0; pos < int(total) && i < 16; ++i) {
            ByteReader h(payload, pos);
            uint32_t len = h.u32();
            uint16_t type = h.u16();
            // A header shorter than its own length and type fields would stall or misalign the
            // walk. The sum is formed in 64 bits so that a huge length cannot wrap past the check.
            if (len < 6 || pos + int64_t(len) > int64_t(total))
                throw ProtocolError("bad header length");
            if (type == 2 && len >= 14) {
                // the transaction descriptor the client believes in; the server's own state holds
            }
            pos += int(len);
        }
        return int(total);
    }

    // Runs the text of an SQL batch. The text is UTF-16, so an odd number of bytes cannot be
    // complete characters.
    void handleBatch(const QByteArray& payload)
    {
        int start = skipAllHeaders(payload);
        int bytes = int(payload.size()) - start;
        if (bytes % 2)
            throw ProtocolError("odd length of a batch text");
        ByteReader r(payload, start);
        QString sql = r.ucs2(bytes / 2);
        TokenStream ts(m_version);
        static const QRegularExpression exec(QStringLiteral("^\\s*exec(ute)?\\s"), QRegularExpression::CaseInsensitiveOption);
        if (exec.match(sql).hasMatch()) {  // a procedure call: results inside it, then its status
            int status = 0;
            // The call's statements are closed with kDoneInProc, and a return status in the
            // fixture's answer lands in the local variable. It is written once afterwards,
            // followed by kDoneProc; it stays 0 when the answer names none.
            runStatement(sql, ts, true, {}, {}, &status);
            ts.returnStatus(status);
            ts.done(kDoneProc, dMore, 0, 0);
        } else {
            runStatement(sql, ts, false);
        }
        send(ts.finish());
    }

    // Handles the transaction requests a driver sends as messages instead of SQL. They share
    // m_tranCount with the SQL forms in builtin(), so a transaction begun one way can be ended the
    // other way.
    void handleTransaction(const QByteArray& payload)
    {
        ByteReader r(payload, skipAllHeaders(payload));
        uint16_t request = r.u16();
        TokenStream ts(m_version);
        switch (request) {
        case 5:  // begin
            r.u8();
            r.bVarchar();
            event(QStringLiteral("begin transaction request"));
            beginTransaction(ts);
            break;
        case 7:  // commit
        case 8: {  // rollback
            r.bVarchar();
            // The flags byte is read only if it is present. Bit 0x01 asks for a new transaction
            // right after the end of this one and is followed by an isolation level and a name,
            // both read and dropped.
            uint8_t flags = r.atEnd() ? 0 : r.u8();
            event(request == 7 ? QStringLiteral("commit request") : QStringLiteral("rollback request"));
            if (m_tranCount == 0) {
                // As the server answers a COMMIT or ROLLBACK with no transaction open.
                event(QStringLiteral("refused: no transaction open"));
                ts.message(kError, request == 7 ? 3902 : 3903, 1, 16,
                           request == 7 ? QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.")
                                        : QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."),
                           m_config.serverName, QString(), 1);
                ts.done(kDone, dMore | dError, 0, 0);
                break;
            }
            endTransaction(ts, request == 7);
            if (flags & 0x01) {
                r.u8();
                r.bVarchar();
                beginTransaction(ts);
            }
            break;
        }
        case 9:  // save point
            r.bVarchar();
            break;
        default:
            ts.message(kError, 50000, 1, 16, QStringLiteral("Transaction manager request %1 is not supported.").arg(request),
                       m_config.serverName, QString(), 1);
            ts.done(kDone, dMore | dError, 0, 0);
            break;
        }
        // Closes every branch. The error branches above set dMore on their own DONE because this
        // one still follows.
        ts.done(kDone, dFinal, 0, 0);
        send(ts.finish());
    }

    QByteArray descriptor(uint64_t id) const
    {
        ByteWriter w;
        w.u64(id);
        return w.take();
    }

    // Raises the nesting level. Only the outermost begin makes a transaction id and tells the
    // client: two begins in a row give level 2 but a single change of type 8.
    void beginTransaction(TokenStream& ts)
    {
        if (m_tranCount++ == 0) {
            m_tranId = ++m_tranSequence;
            ts.envChangeBytes(8, descriptor(m_tranId), QByteArray());
        }
    }

    // Commit or roll back the whole transaction; nothing happens when none is open.
    void endTransaction(TokenStream& ts, bool commit)
    {
        // Mirrors the nesting rule of T-SQL: an inner commit only lowers the level, while a
        // rollback ends everything. From level 2, a commit goes to 1 silently and the next one to
        // 0 with a change of type 9; a rollback at level 2 goes straight to 0 with type 10.
        if (m_tranCount == 0)
            return;
        if (commit && m_tranCount > 1) {
            --m_tranCount;
            return;
        }
        m_tranCount = 0;
        m_doomed = false;
        m_savepoints.clear();
        // Must come before m_tranId is cleared, since the client is told the id of the transaction
        // that has ended.
        ts.envChangeBytes(commit ? 9 : 10, QByteArray(), descriptor(m_tranId));
        m_tranId = 0;
    }

    // The name as the server spells it; empty when the server does not have it.
    // The one known database whose name begins a dotted name of the statement
    // ("[db].[schema].[t]", "[db].sys.x", "[db]..t"); empty when none or several.
    QString namedDatabase(const QString& sql) const
    {
        static const QRegularExpression dotted(QStringLiteral("\\[((?:[^\\]]|\\]\\])+)\\]\\.(?:\\[|\\.|sys\\.|dbo\\.)"),
                                               QRegularExpression::CaseInsensitiveOption);
        QString found;
        for (auto it = dotted.globalMatch(sql); it.hasNext();) {
            // The pattern captures the name without its outer brackets, where "]]" stands for one
            // "]": [a]]b] is looked up as a]b. Names the server does not have are passed over.
            const QString name = knownDatabase(it.next().captured(1).replace(QLatin1String("]]"), QLatin1String("]")));
            if (name.isEmpty())
                continue;
            if (!found.isEmpty() && found != name)
                return {};
            found = name;
        }
        return found;
    }
    // Without a responder, or when it lists no databases, every name counts as known and comes
    // back as given. Otherwise the list's spelling is returned: with "master" in the list,
    // "MASTER" gives "master" unless names are case-sensitive, in which case the result is empty.
    QString knownDatabase(const QString& name) const
    {
        if (!m_config.responder)
            return name;
        const QStringList all = m_config.responder->databases();
        if (all.isEmpty())
            return name;
        for (const QString& db : all)
            if (db.compare(name, m_config.caseSensitiveNames ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
                return db;
        return {};
    }

    // Writes an error together with the DONE that ends its statement, so callers add no DONE of
    // their own. dMore is set in case more follows; finish() clears it if nothing does.
    void error(TokenStream& ts, bool inProc, int number, const QString& text, int severity = 16, int line = 1)
    {
        ts.message(kError, number, 1, severity, text, m_config.serverName, QString(), line);
        ts.done(inProc ? kDoneInProc : kDone, dMore | dError, 0, 0);
    }

    // Statements the server answers itself: SET options, transaction statements and
    // @@TRANCOUNT. Returns false when Sql is none of them.
    // Waits at most ms for the client's next message; true when it was an ATTENTION (read here).
    bool waitForAttention(qint64 ms)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // The remaining time is computed anew in each round, so interruptions do not lengthen
            // the wait. Poll sleeps for at most a second at a time: 2500 ms become about 1000,
            // 1000 and 500. A time of zero or less returns without looking at the socket.
            const qint64 left = ms - clock.elapsed();
            if (left <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            const int n = ::poll(&p, 1, int(qMin<qint64>(left, 1000)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                continue;
            // Readable can also mean that the connection was closed, by the client or by
            // Server::stop() shutting the socket down. Poll then wakes at once and the exception
            // ends the session, so a long delay does not hold up stopping the server.
            uint8_t type = 0;
            QByteArray payload;
            if (!readMessage(&type, &payload))
                throw ProtocolError("connection closed during WAITFOR");
            if (type == pAttention)
                return true;
            throw ProtocolError("a request arrived during WAITFOR");
        }
    }

    // One int answered as its own result (@@TRANCOUNT, XACT_STATE()).
    void intResult(TokenStream& ts, uint8_t doneToken, bool metadataOnly, int value)
    {
        // One unnamed, non-null int column. Under metadataOnly the column is still described, but
        // no row follows and the count is 0.
        ResultSet rs;
        Column c;
        c.type.type = SqlType::Int;
        c.nullable = false;
        rs.columns << c;
        rs.rows << QVariantList{value};
        ts.append(encodeResultSet(rs, m_version, !metadataOnly));
        ts.done(doneToken, dMore | dCount, 0xC1, metadataOnly ? 0 : 1);
    }

    int xactState() const { return m_tranCount == 0 ? 0 : (m_doomed ? -1 : 1); }

    // Savepoints as the server keeps them: SAVE TRAN[SACTION] name (refused without a transaction,
    // or in a doomed one), ROLLBACK TRAN[SACTION] name back to the last savepoint of that name
    // (the transaction stays open and the savepoint with it), each optionally under
    // "if @@trancount > 0" or "if xact_state() = 1" and followed by "select @@trancount" or
    // "select xact_state()"; "select xact_state()" alone. A ROLLBACK of a name that is no
    // savepoint is left to the plain end of the transaction.
    bool savepoint(const QString& sql, TokenStream& ts, bool inProc, bool metadataOnly)
    {
        using RE = QRegularExpression;
        const auto ci = RE::CaseInsensitiveOption;
        const uint8_t doneToken = inProc ? kDoneInProc : kDone;
        // As the server refuses a savepoint in a transaction that can only be rolled back whole.
        const auto doomedRefusal = [&] {
            error(ts, inProc, 3931,
                  QStringLiteral("The current transaction cannot be committed and cannot be rolled back to a savepoint. "
                                 "Roll back the entire transaction."));
        };
        static const RE state(QStringLiteral("^\\s*select\\s+xact_state\\(\\)\\s*;?\\s*$"), ci);
        static const RE save(QStringLiteral("^\\s*(if\\s+@@trancount\\s*>\\s*0\\s+)?save\\s+tran(?:saction)?\\s+(\\w+)\\s*;?"
                                            "\\s*(select\\s+@@trancount\\s*;?)?\\s*$"),
                             ci);
        static const RE back(QStringLiteral("^\\s*(if\\s+(xact_state\\(\\)\\s*=\\s*1|@@trancount\\s*>\\s*0)\\s+)?rollback\\s+"
                                            "tran(?:saction)?\\s+(\\w+)\\s*;?\\s*(select\\s+(xact_state\\(\\)|@@trancount)\\s*;?)?\\s*$"),
                             ci);
        if (state.match(sql).hasMatch()) {
            intResult(ts, doneToken, metadataOnly, xactState());
            return true;
        }
        if (const auto m = save.match(sql); m.hasMatch()) {
            // Without a transaction the bare form fails, while the form guarded by "if @@trancount
            // > 0" passes on: no name is stored, and a trailing select still answers with 0.
            if (m_tranCount == 0 && m.captured(1).isEmpty()) {
                error(ts, inProc, 628, QStringLiteral("Cannot issue SAVE TRANSACTION when there is no active transaction."));
                return true;
            }
            if (m_doomed) {
                doomedRefusal();
                return true;
            }
            // The same name may be stored more than once; the rollback below looks for the latest
            // one.
            if (m_tranCount > 0 && !metadataOnly)
                m_savepoints << m.captured(2);
            if (!m.captured(3).isEmpty())
                intResult(ts, doneToken, metadataOnly, m_tranCount);
            else
                ts.done(doneToken, dMore, 0, 0);
            return true;
        }
        const auto m = back.match(sql);
        if (!m.hasMatch())
            return false;
        const QString name = m.captured(3);
        const bool guarded = !m.captured(1).isEmpty();
        // Names are compared case-sensitively. Returning false sends the text on to the plain
        // commit and rollback pattern in builtin(), which ends the whole transaction.
        if (!guarded && !m_savepoints.contains(name))
            return false; // the transaction's own name: the plain end
        // Group 2 is the guard's condition, and its first character tells the two apart. In a
        // doomed transaction "xact_state() = 1" is false and the rollback is skipped, whereas
        // "@@trancount > 0" is true and runs into the refusal below.
        const bool runs = !guarded || (m.captured(2).startsWith(u'@') ? m_tranCount > 0 : xactState() == 1);
        if (runs) {
            if (!m_savepoints.contains(name)) {
                error(ts, inProc, 6401, QStringLiteral("Cannot roll back %1. No transaction or savepoint of that name was found.").arg(name));
                return true;
            }
            if (m_doomed) {
                doomedRefusal();
                return true;
            }
            if (!metadataOnly) {
                // Keeps everything up to and including the last savepoint of that name: with a, b,
                // a, c stored, a rollback to a leaves a, b, a. The same savepoint can therefore be
                // rolled back to again.
                m_savepoints = m_savepoints.mid(0, m_savepoints.lastIndexOf(name) + 1);
                event(QStringLiteral("rolled back to savepoint ") + name);
            }
        }
        if (!m.captured(4).isEmpty())
            intResult(ts, doneToken, metadataOnly, m.captured(5).startsWith(u'@') ? m_tranCount : xactState());
        else
            ts.done(doneToken, dMore, 0, 0);
        return true;
    }

    // Answers statements that depend on session state, which a fixed fixture could not follow. The
    // patterns are tried in order and each branch writes a complete result with its DONE before
    // returning true. It runs before the responder is asked, so a fixture for one of these texts
    // is not reached.
    bool builtin(const QString& sql, TokenStream& ts, bool inProc, bool metadataOnly)
    {
        using RE = QRegularExpression;
        const auto ci = RE::CaseInsensitiveOption;
        const uint8_t doneToken = inProc ? kDoneInProc : kDone;
        // Only SET statements: a batch that goes on with another statement on the same line
        // ("set nocount on create table …") is answered from the fixtures.
        static const RE setOnly(QStringLiteral("^(\\s*set\\s+[a-z_]+[^;\\n]*;?)+\\s*$"), ci);
        static const RE otherStatement(
            QStringLiteral("\\b(select|insert|update|delete|create|drop|alter|exec|execute|declare|if|while|begin|print)\\b"), ci);
        static const RE begin(QStringLiteral("^\\s*begin\\s+tran(saction)?(\\s+\\w+)?\\s*;?\\s*$"), ci);
        static const RE end(QStringLiteral(
            "^\\s*(if\\s+@@trancount\\s*>\\s*0\\s+)?(commit|rollback)(\\s+(tran|transaction|work))?(\\s+\\w+)?\\s*;?"
            "\\s*(begin\\s+tran(saction)?)?\\s*;?\\s*$"), ci);
        static const RE tranCount(QStringLiteral("^\\s*select\\s+@@trancount\\s*;?\\s*$"), ci);
        // The client's question for the transaction count and IMPLICIT_TRANSACTIONS (@@OPTIONS bit 2).
        static const RE tranState(QStringLiteral("^\\s*select\\s+@@trancount\\s*,\\s*@@options\\s*&\\s*2\\s*;?\\s*$"), ci);
        // WAITFOR DELAY 'hh:mm:ss': the answer comes when the time is up, or at once with the
        // acknowledgement when the client sends ATTENTION (a cancel) meanwhile.
        static const RE waitDelay(QStringLiteral("^\\s*waitfor\\s+delay\\s+'(\\d+):(\\d\\d):(\\d\\d)'\\s*;?\\s*$"), ci);
        if (const auto m = waitDelay.match(sql); m.hasMatch()) {
            // Builds the time from hours down to milliseconds: '00:01:05' gives ((0 * 60 + 1) * 60
            // + 5) * 1000 = 65000.
            const qint64 ms = ((m.captured(1).toLongLong() * 60 + m.captured(2).toInt()) * 60 + m.captured(3).toInt()) * 1000;
            if (waitForAttention(ms)) {
                event(QStringLiteral("waitfor cancelled by attention"));
                // Tells runStatement not to run a "use" line at the end of the same batch.
                m_cancelled = true;
                ts.done(doneToken, dAttention, 0, 0);
            } else {
                ts.done(doneToken, dMore, 0, 0);
            }
            return true;
        }
        // Comments before the SETs count for nothing, as on the server.
        if (const QString bare = withoutLeadingComments(sql);
            setOnly.match(bare).hasMatch() && !otherStatement.match(bare).hasMatch()) {
            // Reached only when nothing but SETs is present. XACT_ABORT has been noted by
            // runStatementText already; other options are accepted without effect.
            noteImplicitTransactions(bare);
            ts.done(doneToken, dMore, 0, 0);
            return true;
        }
        // The client's end of every level: WHILE @@TRANCOUNT > n COMMIT, one level per round.
        static const RE commitLevels(QStringLiteral(
            "^\\s*while\\s+@@trancount\\s*>\\s*(\\d+)\\s+commit(\\s+(tran|transaction|work))?\\s*;?\\s*$"), ci);
        if (const auto m = commitLevels.match(sql); m.hasMatch()) {
            const int keep = m.captured(1).toInt();
            // Each commit lowers the level by one, so the loop ends at the given number. From
            // level 3 with "> 0" it goes 2, 1, 0, and only the last step reports a commit to the
            // client; with "> 1" it stops at 1 and reports nothing.
            while (m_tranCount > keep)
                endTransaction(ts, true);
            ts.done(doneToken, dMore, 0, 0);
            return true;
        }
        if (begin.match(sql).hasMatch()) {
            beginTransaction(ts);
            ts.done(doneToken, dMore, 0, 0);
            return true;
        }
        // Must stay ahead of the pattern for COMMIT and ROLLBACK, which also matches "rollback
        // tran name" and would end the whole transaction where only a savepoint is meant.
        if (savepoint(sql, ts, inProc, metadataOnly))
            return true;
        auto m = end.match(sql);
        if (m.hasMatch()) {
            bool commit = m.captured(2).compare(QLatin1String("commit"), Qt::CaseInsensitive) == 0;
            // Group 1 is the "if @@trancount > 0" guard. With it and nothing open, endTransaction
            // does nothing and the statement still succeeds; group 6, a trailing "begin tran",
            // then starts a new transaction in either case.
            if (m_tranCount == 0 && m.captured(1).isEmpty()) {
                error(ts, inProc, commit ? 3902 : 3903,
                      commit ? QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.")
                             : QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."));
                return true;
            }
            endTransaction(ts, commit);
            if (!m.captured(6).isEmpty())
                beginTransaction(ts);
            ts.done(doneToken, dMore, 0, 0);
            return true;
        }
        // Temporary tables live with their connection: a one-line "create table #name (…)" makes
        // one, "select count(*) [as] [n] from #name" reads it (0 rows), on any other connection
        // it is unknown (error 208), as on the real server.
        static const RE createTemp(QStringLiteral("^\\s*create\\s+table\\s+(#\\w+)\\s*\\([^;\\n]*\\)\\s*;?\\s*$"), ci);
        static const RE countTemp(
            QStringLiteral("^\\s*select\\s+count\\(\\*\\)(\\s+(as\\s+)?(\\w+))?\\s+from\\s+(#\\w+)\\s*;?\\s*$"), ci);
        if (const auto t = createTemp.match(sql); t.hasMatch()) {
            // Stored in lower case so that #T and #t are the same table, while the messages keep
            // the statement's own spelling. Switching the database does not affect the set.
            const QString name = t.captured(1).toLower();
            if (m_tempTables.contains(name)) {
                error(ts, inProc, 2714, QStringLiteral("There is already an object named '%1' in the database.").arg(t.captured(1)));
                return true;
            }
            m_tempTables.insert(name);
            ts.done(doneToken, dMore, 0, 0);
            return true;
        }
        if (const auto t = countTemp.match(sql); t.hasMatch()) {
            if (!m_tempTables.contains(t.captured(4).toLower())) {
                error(ts, inProc, 208, QStringLiteral("Invalid object name '%1'.").arg(t.captured(4)));
                return true;
            }
            ResultSet rs;
            Column c;
            c.name = t.captured(3);
            c.type.type = SqlType::Int;
            c.nullable = false;
            rs.columns << c;
            rs.rows << QVariantList{0};
            ts.append(encodeResultSet(rs, m_version, !metadataOnly));
            ts.done(doneToken, dMore | dCount, 0xC1, metadataOnly ? 0 : 1);
            return true;
        }
        // The client's question for XACT_ABORT (@@OPTIONS bit 16384) after a failed batch.
        static const RE xactAbort(QStringLiteral("^\\s*select\\s+@@options\\s*&\\s*16384\\s*;?\\s*$"), ci);
        if (xactAbort.match(sql).hasMatch()) {
            ResultSet rs;
            Column c;
            c.name = QString();
            c.type.type = SqlType::Int;
            c.nullable = false;
            rs.columns << c;
            // The value the bit mask would give: the bit itself when the option is on, otherwise
            // 0.
            rs.rows << QVariantList{m_xactAbort ? 16384 : 0};
            ts.append(encodeResultSet(rs, m_version, !metadataOnly));
            ts.done(doneToken, dMore | dCount, 0xC1, metadataOnly ? 0 : 1);
            return true;
        }
        if (tranCount.match(sql).hasMatch() || tranState.match(sql).hasMatch()) {
            const bool withOption = tranState.match(sql).hasMatch();
            ResultSet rs;
            Column c;
            c.name = QString();
            c.type.type = SqlType::Int;
            c.nullable = false;
            rs.columns << c;
            if (withOption)
                rs.columns << c;
            // One or two columns from the same description. With one open transaction and
            // IMPLICIT_TRANSACTIONS on, the longer question is answered with 1 and 2.
            rs.rows << (withOption ? QVariantList{m_tranCount, m_implicitTransactions ? 2 : 0} : QVariantList{m_tranCount});
            ts.append(encodeResultSet(rs, m_version, !metadataOnly));
            ts.done(doneToken, dMore | dCount, 0xC1, metadataOnly ? 0 : 1);
            return true;
        }
        return false;
    }

    // Turns the items of a fixture's answer into tokens, in their order. By this point
    // runStatementText has applied the answer's transaction effects; this only writes.
    // returnStatus is null for a plain batch, where a status item goes into the stream with its
    // own kDoneProc.
    void writeAnswer(const Answer& a, TokenStream& ts, bool inProc, bool metadataOnly, int* returnStatus)
    {
        const uint8_t doneToken = inProc ? kDoneInProc : kDone;
        // Tracks whether the last thing written still needs a DONE. An info message does not bring
        // one, so an answer that ends with one, or is empty, gets a plain DONE at the end;
        // otherwise the client would see a statement that never finishes.
        bool doneSince = false;
        for (const AnswerItem& item : a.items) {
            switch (item.kind) {
            case AnswerItem::Rows:
                try {
                    ts.append(encodeResultSet(item.result, m_version, !metadataOnly));
                    ts.done(doneToken, dMore | dCount, 0xC1, metadataOnly ? 0 : item.result.rows.size());
                } catch (const std::invalid_argument& e) {
                    // The result was encoded apart from the stream, so the error takes its place
                    // cleanly and the remaining items are still written.
                    error(ts, inProc, 50000, QStringLiteral("qorvel-test-server: the fixture's result cannot be sent: %1")
                                                 .arg(QString::fromUtf8(e.what())));
                }
                doneSince = true;
                break;
            case AnswerItem::RowCount:
                // A count of -1 leaves out dCount, and the client sees a finished statement
                // without a row count. A count of 0 is reported as zero rows.
                ts.done(doneToken, dMore | (item.count >= 0 ? dCount : 0), 0, item.count);
                doneSince = true;
                break;
            case AnswerItem::Error:
                ts.message(kError, item.number, item.state, item.severity, item.message, m_config.serverName,
                           QString(), item.line);
                ts.done(doneToken, dMore | dError, 0, 0);
                doneSince = true;
                break;
            case AnswerItem::Info:
                ts.message(kInfo, item.number, item.state, item.severity, item.message, m_config.serverName,
                           QString(), item.line);
                doneSince = false;
                break;
            case AnswerItem::ReturnStatus:
                // The caller writes the status itself after all results. doneSince is left alone,
                // so an answer made only of a status still gets a DONE for its statement.
                if (returnStatus) {
                    *returnStatus = item.status;
                } else {
                    ts.returnStatus(item.status);
                    ts.done(kDoneProc, dMore, 0, 0);
                    doneSince = true;
                }
                break;
            }
        }
        if (!doneSince)
            ts.done(doneToken, dMore, 0, 0);
    }

    // Runs one statement text (a batch, or the text of an RPC after substitution).
    // For procedures the return status goes to *ReturnStatus instead of the stream.
    // Marked is the program's own form of a parameterised statement ("?" for each parameter)
    // and Values its bound values: fixtures are tried on that form first.
    void runStatement(const QString& text, TokenStream& ts, bool inProc, const QString& marked = {},
                      const QVariantList& values = {}, int* returnStatus = nullptr)
    {
        // A batch that ends with a "use" line: the statements before it run first, then the line
        // moves the session, unless an error ended the batch (a fixture's error stands for one
        // that does, as the compile error of a missing object or any error under XACT_ABORT) or
        // the client's attention cancelled it.
        QString useLine, before;
        if (marked.isEmpty() && takeTrailingUseLine(text, &useLine, &before)) {
            // The batch is logged once and whole, in the database it started in. Both runs below
            // pass false for logged so that its halves do not appear again.
            if (m_config.logStatement) {
                QString sql = normaliseLineEnds(text);
                while (!sql.isEmpty() && sql.back().isSpace())
                    sql.chop(1);
                m_config.logStatement(m_number, m_database, sql);
            }
            // The stream may already hold errors from earlier calls of the same RPC message, so
            // the numbers before and after are compared instead of testing for zero. Messages of
            // severity 10 or less do not keep the "use" line from running.
            const int errors = ts.errors();
            m_cancelled = false;
            runStatementText(before, ts, inProc, marked, values, returnStatus, false);
            // An attention ends the batch: nothing of it runs after the acknowledgement.
            if (ts.errors() == errors && !m_cancelled)
                runStatementText(useLine, ts, inProc, {}, {}, nullptr, false);
            return;
        }
        runStatementText(text, ts, inProc, marked, values, returnStatus, true);
    }

    // Does the work for one text, in this order: leading "use" lines, the FMTONLY wrapper,
    // built-in statements, the search for a fixture, its delay, its effect on the transaction and
    // finally its tokens. Every path that returns early has written a DONE or found one in the
    // stream.
    void runStatementText(const QString& text, TokenStream& ts, bool inProc, const QString& marked,
                          const QVariantList& values, int* returnStatus, bool logged)
    {
        QString sql = normaliseLineEnds(text);
        while (!sql.isEmpty() && sql.back().isSpace())  // trailing blanks matter to no one
            sql.chop(1);
        if (logged && m_config.logStatement)
            m_config.logStatement(m_number, m_database, sql);
        // The statement as the program sent it, its database switches included: a fixture may
        // hold it whole (the scripted session sees it so), or hold only what follows them.
        const QString whole = sql;
        bool switched = false;
        QString db, rest;
        // The batch is parsed before any of it runs: a WITH or THROW after a "use" line not
        // ended by ";" fails the whole batch.
        static const QRegularExpression needsEnded(QStringLiteral("^\\s*(with|throw)\\b"), QRegularExpression::CaseInsensitiveOption);
        // Only a check: db and rest are overwritten later, and the session's database is not
        // touched, so a batch refused here has not moved. The part of the text just taken is
        // searched for ";". "use Sales", a line end and "with x as ..." fails with 319, while "use
        // Sales;" before the same text passes.
        for (QString left = sql; takeUseLine(left, &db, &rest); left = rest) {
            const auto keyword = needsEnded.match(rest);
            if (keyword.hasMatch() && !left.left(left.size() - rest.size()).contains(QLatin1Char(';'))) {
                error(ts, inProc, 319,
                      QStringLiteral("Incorrect syntax near the keyword '%1'. If this statement is a common table expression, an "
                                     "xmlnamespaces clause or a change tracking context clause, the previous statement must be "
                                     "terminated with a semicolon.")
                          .arg(keyword.captured(1)),
                      15);
                return;
            }
        }
        // Applies the leading "use" lines one by one, at most 16. Each reports the change with its
        // own DONE. If a later name is unknown, the batch ends with 911 and the switches already
        // made stay in force.
        for (int i = 0; i < 16 && takeUseLine(sql, &db, &rest); ++i) {
            const QString requested = db;
            db = knownDatabase(requested);
            if (db.isEmpty()) {
                error(ts, inProc, 911, QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.")
                                           .arg(requested));
                return;
            }
            // The old name is kept for the client's notice before the member is overwritten. From
            // here on, fixtures are looked up in the new database.
            QString old = m_database;
            m_database = db;
            ts.envChange(1, db, old);
            ts.message(kInfo, 5701, 1, 0, QStringLiteral("Changed database context to '%1'.").arg(db),
                       m_config.serverName, QString(), 1);
            ts.done(inProc ? kDoneInProc : kDone, dMore, 0, 0);
            sql = rest;
            switched = true;
        }
        // Nothing is left after the "use" lines. They have written a DONE, so one is added only
        // when the stream has none at all, as with an empty batch.
        if (sql.trimmed().isEmpty()) {
            if (!ts.hasDone())
                ts.done(inProc ? kDoneInProc : kDone, dMore, 0, 0);
            return;
        }
        bool metadataOnly = false;
        static const QRegularExpression fmtOnly(
            QStringLiteral("^\\s*set\\s+fmtonly\\s+on\\s*;?\\s+(.*?)\\s*;?\\s*set\\s+fmtonly\\s+off\\s*;?\\s*$"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        // Unwraps "set fmtonly on ... set fmtonly off": only the statement between is looked up,
        // and metadataOnly then suppresses rows, delays and the transaction effects of a fixture's
        // answer.
        auto fm = fmtOnly.match(sql);
        if (fm.hasMatch()) {
            metadataOnly = true;
            sql = fm.captured(1);
        }
        // Has to come before builtin(), which answers a batch made only of SETs and returns. It
        // also lets a text that switches the option on be judged by it when its own answer holds
        // an error.
        if (!metadataOnly)
            noteXactAbort(sql);
        if (builtin(sql, ts, inProc, metadataOnly))
            return;
        // The search goes from the most specific form to the most general, and the first answer
        // found is used: the text with "?" and its values, the whole text with its "use" lines,
        // the text after them, the same without leading comments, and last the text in the
        // database its object names point to.
        std::optional<Answer> answer;
        if (m_config.responder) {
            if (!marked.isEmpty())
                answer = m_config.responder->answer(normaliseLineEnds(marked), m_database, values);
            if (!answer && switched && !metadataOnly)
                answer = m_config.responder->answer(whole, m_database, {});
            // For a parameterised statement this is the text with the values written in, so a
            // fixture may be given in either form.
            if (!answer)
                answer = m_config.responder->answer(sql, m_database, {});
            // The server reads past comments: a script file that begins with one gets the answer
            // of the statement after it.
            if (!answer && marked.isEmpty()) {
                const QString bare = withoutLeadingComments(sql);
                // Asked only if something was stripped and something remains; otherwise this would
                // repeat the lookup just made or ask for an empty text.
                if (!bare.isEmpty() && bare.size() < sql.size())
                    answer = m_config.responder->answer(bare, m_database, {});
            }
            // A statement that names its objects by one other database ("[db].[dbo].[t]",
            // "[db].sys.indexes") reads the same wherever the session is: the rules of that
            // database answer it.
            if (!answer && !metadataOnly) {
                const QString named = namedDatabase(marked.isEmpty() ? sql : normaliseLineEnds(marked));
                // The session's own database has been tried already. m_database is not changed by
                // this lookup, so later statements run where they did before.
                if (!named.isEmpty() && named != m_database)
                    answer = m_config.responder->answer(marked.isEmpty() ? sql : normaliseLineEnds(marked), named,
                                                        marked.isEmpty() ? QVariantList() : values);
            }
        }
        if (!answer) {
            // Shows the form a fixture would have to match, with the bound values on a comment
            // line such as "-- values: 5, NULL". The callback and the client's error carry the
            // same text.
            QString shown = marked.isEmpty() ? (metadataOnly ? sql : whole) : normaliseLineEnds(marked);
            if (!values.isEmpty()) {
                QStringList v;
                for (const QVariant& x : values)
                    v << (x.isNull() ? QStringLiteral("NULL") : x.toString());
                shown += QStringLiteral("\n-- values: ") + v.join(QStringLiteral(", "));
            }
            if (m_config.unmatched)
                m_config.unmatched(m_database, shown);
            error(ts, inProc, 50000,
                  QStringLiteral("No fixture answers the statement (database %1): %2").arg(m_database, shown));
            return;
        }
        // A slow statement: nothing comes until its time is up, as with WAITFOR DELAY.
        if (answer->delayMs > 0 && !metadataOnly && waitForAttention(answer->delayMs)) {
            // Leaves before the transaction flags of the answer are applied, so a cancelled
            // statement neither begins nor ends a transaction, and none of its results are sent.
            event(QStringLiteral("delayed answer cancelled by attention"));
            m_cancelled = true;
            ts.done(inProc ? kDoneInProc : kDone, dAttention, 0, 0);
            return;
        }
        // Under IMPLICIT_TRANSACTIONS a statement that touches data (one a fixture answers) begins
        // a transaction when none is open.
        if ((answer->beginsTransaction || (m_implicitTransactions && m_tranCount == 0)) && !metadataOnly)
            beginTransaction(ts);
        // An error that aborts the transaction: one the fixture says so of, or any error under
        // XACT_ABORT ON.
        const bool aborts = answer->endsTransaction || (m_xactAbort && answerFails(*answer));
        // When an answer sets several flags, the commit wins over the rollback and the rollback
        // over dooming. The client gets these changes ahead of the answer's own tokens.
        if (answer->commitsTransaction && !metadataOnly && m_tranCount > 0) {
            // A COMMIT in a trigger commits every level; the error (3609) comes after it.
            event(QStringLiteral("transaction committed by the server"));
            while (m_tranCount > 0)
                endTransaction(ts, true);
        } else if (aborts && !metadataOnly && m_tranCount > 0) {
            event(QStringLiteral("transaction rolled back by the server"));
            endTransaction(ts, false);
        } else if (answer->doomsTransaction && !metadataOnly && m_tranCount > 0) {
            event(QStringLiteral("transaction doomed by the server"));
            // Stays set until endTransaction ends the whole transaction; until then xactState()
            // gives -1 and savepoint work is refused.
            m_doomed = true;
        }
        writeAnswer(*answer, ts, inProc, metadataOnly, returnStatus);
    }

    // SET IMPLICIT_TRANSACTIONS ON|OFF in a batch of SET statements, alone or in a list of
    // options ("set nocount, implicit_transactions on"); the last one counts.
    void noteImplicitTransactions(const QString& sets)
    {
        static const QRegularExpression set(
            QStringLiteral("\\bset\\s+(?:\\w+\\s*,\\s*)*implicit_transactions(?:\\s*,\\s*\\w+)*\\s+(on|off)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        // Takes every match in turn, so a later setting replaces an earlier one; without a match
        // the flag keeps its value.
        auto it = set.globalMatch(sets);
        while (it.hasNext())
            m_implicitTransactions = it.next().captured(1).compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
    }

    // SET XACT_ABORT ON|OFF anywhere in a statement text: the last one counts, and it holds for
    // the session from then on (taken before the text's answer, as a SET at its start is).
    void noteXactAbort(const QString& sql)
    {
        static const QRegularExpression set(QStringLiteral("\\bset\\s+xact_abort\\s+(on|off)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
        auto it = set.globalMatch(sql);
        while (it.hasNext())
            m_xactAbort = it.next().captured(1).compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
    }
    // Uses the same limit as TokenStream: an error item of severity 10 or below does not count as
    // a failure and does not abort the transaction under XACT_ABORT.
    static bool answerFails(const Answer& a)
    {
        for (const AnswerItem& item : a.items)
            if (item.kind == AnswerItem::Error && item.severity > 10)
                return true;
        return false;
    }

    // The text after its leading blanks, "--" lines (ended by a CR or an LF) and "/* */" comments
    // (nested as the server nests them); empty when nothing else follows or a comment is not closed.
    static QString withoutLeadingComments(const QString& sql)
    {
        qsizetype i = 0;
        const qsizetype n = sql.size();
        for (;;) {
            while (i < n && sql[i].isSpace())
                ++i;
            if (i + 1 < n && sql[i] == u'-' && sql[i + 1] == u'-') {
                while (i < n && sql[i] != u'\n' && sql[i] != u'\r')
                    ++i;
            } else if (i + 1 < n && sql[i] == u'/' && sql[i + 1] == u'*') {
                int depth = 0;
                do {
                    if (i + 1 < n && sql[i] == u'/' && sql[i + 1] == u'*') {
                        ++depth;
                        i += 2;
                    } else if (i + 1 < n && sql[i] == u'*' && sql[i + 1] == u'/') {
                        --depth;
                        i += 2;
                    } else {
                        ++i;
                    }
                } while (depth > 0 && i < n);
                if (depth > 0)
                    return {};
            } else {
                break;
            }
        }
        return sql.mid(i);
    }

    // Maps a procedure name to the id that clients may send in its place, so both ways of calling
    // reach the same case in runRpc. "master..sp_executesql" and "dbo.SP_ExecuteSQL" both give 10.
    // A name not in the table gives 0 and is run as an ordinary procedure.
    static int procIdOf(const QString& name)
    {
        QString n = name.toLower();
        n.remove(QRegularExpression(QStringLiteral("^(master\\.)?(dbo|sys)?\\.")));
        n.remove(QLatin1Char('['));
        n.remove(QLatin1Char(']'));
        static const QHash<QString, int> ids = {
            {QStringLiteral("sp_executesql"), 10}, {QStringLiteral("sp_prepare"), 11},
            {QStringLiteral("sp_execute"), 12}, {QStringLiteral("sp_prepexec"), 13},
            {QStringLiteral("sp_unprepare"), 15},
        };
        return ids.value(n, 0);
    }

    // The statement with its parameters replaced by the values, and the same text with "?".
    struct Bound {
        QString text;
        QString marked;
        QVariantList values;
    };
    // Builds the two texts under which runStatement looks for a fixture. A value with a name
    // belongs to that parameter, and one without takes the name declared at its position. An
    // unnamed value beyond the declaration has no name to replace and is left out of the text, but
    // it remains in the list of values, which keeps the order of the call.
    static Bound bind(const QString& statement, const QString& declaration, const QList<RpcParam>& values)
    {
        QStringList names = declaredParameterNames(declaration);
        QHash<QString, QString> literals;
        for (int i = 0; i < values.size(); ++i) {
            QString name = values[i].name.isEmpty() ? names.value(i) : values[i].name;
            if (!name.isEmpty())
                literals.insert(name, values[i].literal);
        }
        QVariantList plain;
        for (const RpcParam& p : values)
            plain << p.value;
        return {substituteParameters(statement, literals), markParameters(statement, names), plain};
    }

    // Sends a new statement handle back as the output parameter the client passed for it, under
    // the same name. The fields must keep this order, and the user type is 4 or 2 bytes wide by
    // version, as in the column metadata.
    void returnHandle(TokenStream& ts, const RpcParam& p, int handle)
    {
        ByteWriter& w = ts.w();
        w.u8(kReturnValue);
        w.u16(0);
        w.bVarchar(p.name);
        w.u8(0x01);
        if (m_version.wideRowCount()) w.u32(0); else w.u16(0);
        w.u16(0x0009);
        ColumnType t;
        t.type = SqlType::Int;
        writeTypeInfo(w, t);
        writeValue(w, t, handle);
    }

    // Runs one procedure call. The ids handled here unpack their parameters by position, and other
    // calls become an "exec" text. Each case ends through finishProc or failProc, one of which
    // writes the kDoneProc that closes the call.
    void runRpc(int procId, const QString& procName, const QList<RpcParam>& params, TokenStream& ts)
    {
        int status = 0;
        auto text = [&](int i) { return i < params.size() ? params[i].value.toString() : QString(); };
        // Captures status by reference, so it sends what runStatement has stored by the time it is
        // called. The order is the return status, then the output handle, then the closing DONE.
        auto finishProc = [&](const RpcParam* handleParam, int handle) {
            ts.returnStatus(status);
            if (handleParam)
                returnHandle(ts, *handleParam, handle);
            ts.done(kDoneProc, dMore, 0, 0);
        };
        auto failProc = [&](int number, const QString& message) {
            ts.message(kError, number, 1, 16, message, m_config.serverName, procName, 1);
            ts.done(kDoneProc, dMore | dError, 0, 0);
        };
        switch (procId) {
        case 10: {  // sp_executesql
            if (params.isEmpty())
                return failProc(201, QStringLiteral("Procedure or function 'sp_executesql' expects parameter '@statement', which was not supplied."));
            // The statement and its declaration come first and the values from the third parameter
            // on; without values the list is simply empty.
            Bound b = bind(text(0), text(1), params.mid(2));
            runStatement(b.text, ts, true, b.marked, b.values, &status);
            return finishProc(nullptr, 0);
        }
        case 11:    // sp_prepare
        case 13: {  // sp_prepexec
            if (params.size() < 3)
                return failProc(201, QStringLiteral("Procedure expects more parameters."));
            int handle = m_nextHandle++;
            // Here the parameters are the handle, the declaration and then the statement, while
            // Prepared holds the statement first; hence 2 before 1. sp_prepare only stores and
            // logs the text, so a missing fixture shows up at execution; sp_prepexec also runs it
            // at once with the values from the fourth parameter on.
            m_prepared.insert(handle, Prepared{text(2), text(1)});
            if (m_prepared.size() > 10000)
                m_prepared.erase(m_prepared.begin());
            if (procId == 13) {
                Bound b = bind(text(2), text(1), params.mid(3));
                runStatement(b.text, ts, true, b.marked, b.values, &status);
            } else if (m_config.logStatement) {
                m_config.logStatement(m_number, m_database, QStringLiteral("-- prepared %1: %2").arg(handle).arg(text(2)));
            }
            return finishProc(&params[0], handle);
        }
        case 12: {  // sp_execute
            // Handles are issued from 1 upwards, so the -1 used for a missing parameter finds
            // nothing and ends in error 8179, as does a handle already released.
            int handle = params.isEmpty() ? -1 : params[0].value.toInt();
            auto it = m_prepared.constFind(handle);
            if (it == m_prepared.constEnd())
                return failProc(8179, QStringLiteral("Could not find prepared statement with handle %1.").arg(handle));
            Bound b = bind(it->statement, it->declaration, params.mid(1));
            runStatement(b.text, ts, true, b.marked, b.values, &status);
            return finishProc(nullptr, 0);
        }
        case 15: {  // sp_unprepare
            // Releasing an unknown handle changes nothing and is still answered as a success.
            m_prepared.remove(params.isEmpty() ? -1 : params[0].value.toInt());
            return finishProc(nullptr, 0);
        }
        default: {
            // A stored procedure called by name: answered like "exec name @a = value, ...".
            QStringList args;
            for (const RpcParam& p : params)
                args << (p.name.isEmpty() ? p.literal : p.name + QStringLiteral(" = ") + p.literal)
                            + (p.output ? QStringLiteral(" output") : QString());
            // A fixture for such a call has to be written in this form, for example "exec p @a =
            // 1, @b = 2 output"; unnamed parameters appear as bare values.
            QString sql = QStringLiteral("exec ") + procName + (args.isEmpty() ? QString() : QLatin1Char(' ') + args.join(QStringLiteral(", ")));
            runStatement(sql, ts, true, {}, {}, &status);
            return finishProc(nullptr, 0);
        }
        }
    }

    // One message may hold several calls. They run in order and write into one stream, each closed
    // by its own kDoneProc, and finish() marks the last of them as the end of the reply.
    void handleRpc(const QByteArray& payload)
    {
        ByteReader r(payload, skipAllHeaders(payload));
        TokenStream ts(m_version);
        for (int calls = 0; !r.atEnd(); ++calls) {
            if (calls >= 256)
                throw ProtocolError("too many calls in one RPC message");
            uint16_t nameLen = r.u16();
            QString name;
            int procId = 0;
            // A name length of 0xFFFF announces a numeric procedure id in place of a name. The id
            // is checked against the table before it is used as an index, and the name found there
            // serves the log and the messages.
            if (nameLen == 0xFFFF) {
                procId = r.u16();
                static const char* const names[] = {"", "sp_cursor", "sp_cursoropen", "sp_cursorprepare",
                    "sp_cursorexecute", "sp_cursorprepexec", "sp_cursorunprepare", "sp_cursorfetch",
                    "sp_cursoroption", "sp_cursorclose", "sp_executesql", "sp_prepare", "sp_execute",
                    "sp_prepexec", "sp_prepexecrpc", "sp_unprepare"};
                if (procId < 1 || procId > 15)
                    throw ProtocolError("unknown procedure id");
                name = QString::fromLatin1(names[procId]);
            } else {
                if (nameLen == 0 || nameLen > 1024)
                    throw ProtocolError("bad procedure name length");
                name = r.ucs2(nameLen);
                procId = procIdOf(name);
            }
            r.u16();  // option flags
            event(QStringLiteral("procedure call %1").arg(name));
            QList<RpcParam> params;
            while (!r.atEnd()) {
                // Only peeked at, so that a byte which begins a parameter stays in place for
                // readRpcParam. The three values compared here separate calls: they are consumed,
                // and the outer loop goes on with the next call.
                uint8_t next = r.peek();
                if (next == 0xFF || next == 0x80 || next == 0xFE) {
                    r.u8();
                    break;
                }
                if (params.size() >= kMaxParams)
                    throw ProtocolError("too many parameters");
                params << readRpcParam(r);
            }
            // Refused only after the parameters have been read, because the next call in the
            // message starts right behind them.
            if (procId >= 1 && procId <= 9) {
                ts.message(kError, 50000, 1, 16, QStringLiteral("Server cursors are not supported by this server."),
                           m_config.serverName, name, 1);
                ts.done(kDoneProc, dMore | dError, 0, 0);
                continue;
            }
            runRpc(procId, name, params, ts);
        }
        send(ts.finish());
    }

    int m_fd;
    int m_number;
    // A reference into the Server, which joins every client thread in stop() before its
    // configuration goes away.
    const ServerConfig& m_config;
    WireVersion m_version;
    int m_packetSize = 4096;
    uint8_t m_packetId = 1;
    bool m_loggedIn = false;
    QString m_database;
    bool m_cancelled = false; // an attention cancelled the statement of the batch now running
    QString m_language = QStringLiteral("us_english");
    QString m_user;
    // The nesting level that @@TRANCOUNT reports; 0 means that no transaction is open, and
    // m_tranId is then 0 as well.
    int m_tranCount = 0;
    bool m_xactAbort = false; // SET XACT_ABORT ON: an error ends the open transaction
    bool m_doomed = false;    // the open transaction can only be rolled back (XACT_STATE() -1)
    QStringList m_savepoints; // SAVE TRANSACTION names of the open transaction, in order
    bool m_implicitTransactions = false; // SET IMPLICIT_TRANSACTIONS ON: a statement begins one
    QSet<QString> m_tempTables; // lower-case names of this connection's temporary tables
    uint64_t m_tranId = 0;
    // Never reset, so each transaction of this connection has its own descriptor and none of them
    // is 0.
    uint64_t m_tranSequence = 0;
    QHash<int, Prepared> m_prepared;
    int m_nextHandle = 1;
};

} // namespace

void serveConnection(int fd, int connectionNumber, const ServerConfig& config)
{
    Session session(fd, connectionNumber, config);
    // Catches here because an exception leaving the thread's function would end the whole process.
    // This way a fault costs only the one connection: it is logged, and the caller then shuts the
    // socket down.
    try {
        session.run();
        if (config.logEvent)
            config.logEvent(QStringLiteral("[%1] disconnected").arg(connectionNumber));
    } catch (const std::exception& e) {
        if (config.logEvent)
            config.logEvent(QStringLiteral("[%1] connection closed: %2").arg(connectionNumber).arg(QString::fromUtf8(e.what())));
    }
}

} // namespace qvtds
