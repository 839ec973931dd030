#!/usr/bin/python3
"""Loopback SQL Server stand-in speaking TDS 7.4, for the database tests.

It does what FreeTDS's ODBC driver needs to log in and run plain SQL batches:
PRELOGIN (no encryption), LOGIN7 against one configured login, the usual ENVCHANGE
and INFO tokens, SQL batches answered from a JSON configuration, result sets with
COLMETADATA/ROW tokens for the common column types, errors, and attention (cancel).

Usage:
    tds_server.py --config handlers.json --log sql.log [--port 0] [--silent]

On start it listens on 127.0.0.1 and prints the port it listens on as one line.
SIGTERM (or SIGINT) stops it.

--silent accepts connections and never answers anything (login timeouts).

The configuration file is read again for every batch, so a test may rewrite it
between statements. Its form:

{
  "login": {"user": "sa", "password": "secret", "database": "BRAXOLD"},
  "handlers": [
    {"sql": "select 1 as a", "result": {...}},                 exact text
    {"regex": "^select .* from T$", "error": {...}},          re.fullmatch, DOTALL
    {"regex": "(?i)select slow.*", "hang": true},             never answers (until cancelled)
    {"sql": "update x", "rowcount": 3}                        DONE with a row count
  ]
}

A result is {"columns": [{"name": "a", "type": "int"}, ...], "rows": [[1], [null]]};
"results": [result, ...] sends several result sets. Column types:
  tinyint smallint int bigint bit real float money smallmoney
  decimal numeric        ("precision", "scale"; values as decimal text)
  varchar char           ("length"; code page 1252; varchar also "max")
  nvarchar               ("length" in characters, or "max")
  varbinary              ("length"; values as hexadecimal text)
  datetime date time datetime2   ("scale" for time and datetime2); values as
  "YYYY-MM-DD", "HH:MM:SS[.fffffff]", "YYYY-MM-DD HH:MM:SS[.fffffff]"
An error is {"number": 208, "message": "...", "class": 16, "state": 1}.

Every SQL text received is appended to the log as one JSON line:
{"conn": <connection number>, "sql": "<text>"}. Logins are logged as
{"conn": n, "login": "<user>", "database": "<db>"} (the password never).
"""

import argparse
import datetime
import decimal
import json
import os
import re
import signal
import socket
import socketserver
import struct
import sys
import threading

# Packet types (MS-TDS 2.2.3.1.1)
PKT_SQL_BATCH = 0x01
PKT_RPC = 0x03
PKT_REPLY = 0x04
PKT_ATTENTION = 0x06
PKT_TRANSACTION = 0x0E
PKT_LOGIN7 = 0x10
PKT_PRELOGIN = 0x12

STATUS_EOM = 0x01

# Tokens (MS-TDS 2.2.7)
TOK_COLMETADATA = 0x81
TOK_ERROR = 0xAA
TOK_INFO = 0xAB
TOK_LOGINACK = 0xAD
TOK_ROW = 0xD1
TOK_ENVCHANGE = 0xE3
TOK_DONE = 0xFD

DONE_FINAL = 0x0000
DONE_MORE = 0x0001
DONE_ERROR = 0x0002
DONE_COUNT = 0x0010
DONE_ATTN = 0x0020

TDS74 = 0x74000004
SERVER_NAME = "PLOVATEST"
# SQL_Latin1_General_CP1_CI_AS: LCID 0x0409, flags 0xD0 (ignore kana/width), sort id 52 -> code page 1252
COLLATION = bytes([0x09, 0x04, 0xD0, 0x00, 0x34])

DEFAULT_PACKET_SIZE = 4096


class ClientGone(Exception):
    pass


def us_varchar(text):
    data = text.encode("utf-16-le")
    return struct.pack("<H", len(data) // 2) + data


def b_varchar(text):
    data = text.encode("utf-16-le")
    return struct.pack("<B", len(data) // 2) + data


def env_change(kind, new, old):
    if kind == 7:  # collation: B_VARBYTE values
        body = struct.pack("<B", kind) + struct.pack("<B", len(new)) + new + struct.pack("<B", len(old)) + old
    else:
        body = struct.pack("<B", kind) + b_varchar(new) + b_varchar(old)
    return struct.pack("<BH", TOK_ENVCHANGE, len(body)) + body


def message_token(token, number, state, klass, text, proc="", line=1):
    body = (struct.pack("<iBB", number, state, klass) + us_varchar(text) + b_varchar(SERVER_NAME)
            + b_varchar(proc) + struct.pack("<i", line))
    return struct.pack("<BH", token, len(body)) + body


def done(status, cur_cmd=0, rows=0, token=TOK_DONE):
    return struct.pack("<BHHQ", token, status, cur_cmd, rows)


def login_ack():
    body = (struct.pack("<B", 1) + struct.pack(">I", TDS74) + b_varchar("Microsoft SQL Server")
            + bytes([16, 0, 0x10, 0x7F]))
    return struct.pack("<BH", TOK_LOGINACK, len(body)) + body


# ---------------------------------------------------------------- column types

# Enough digits for every value of precision 38 at any scale (the default context keeps 28).
EXACT = decimal.Context(prec=100)


class ColumnError(ValueError):
    pass


def decimal_storage(precision):
    if not 1 <= precision <= 38:
        raise ColumnError("precision must be 1..38")
    if precision <= 9:
        return 5
    if precision <= 19:
        return 9
    if precision <= 28:
        return 13
    return 17


def time_storage(scale):
    if not 0 <= scale <= 7:
        raise ColumnError("scale must be 0..7")
    return 3 if scale <= 2 else (4 if scale <= 4 else 5)


def parse_time(text, scale):
    """'HH:MM:SS[.fffffff]' -> count of 10**-scale second units since midnight."""
    m = re.fullmatch(r"(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,7}))?", text)
    if not m:
        raise ColumnError("bad time %r" % text)
    h, mi, s = int(m.group(1)), int(m.group(2)), int(m.group(3))
    frac = (m.group(4) or "").ljust(7, "0")
    units7 = ((h * 60 + mi) * 60 + s) * 10_000_000 + int(frac)
    return units7 // 10 ** (7 - scale)


def parse_date(text):
    return datetime.date.fromisoformat(text)


def split_datetime(text):
    date_part, _, time_part = text.partition(" ")
    return parse_date(date_part), (time_part or "00:00:00")


class Column:
    def __init__(self, spec):
        self.name = spec["name"]
        self.type = spec["type"].lower()
        t = self.type
        self.precision = int(spec.get("precision", 18))
        self.scale = int(spec.get("scale", 0 if t in ("decimal", "numeric") else 7))
        length = spec.get("length", 50)
        # "max": varchar(max) / nvarchar(max), sent as partially length-prefixed (PLP) values
        self.plp = length == "max"
        self.length = 0xFFFF if self.plp else int(length)
        if t in ("decimal", "numeric"):
            if not 0 <= self.scale <= self.precision:
                raise ColumnError("scale must be 0..precision")
            self.size = decimal_storage(self.precision)
        elif t in ("time", "datetime2"):
            self.size = time_storage(self.scale)
        elif t not in INT_SIZES and t not in SIMPLE_TYPES:
            raise ColumnError("unknown column type %r" % t)

    def type_info(self):
        t = self.type
        if t in INT_SIZES:
            return struct.pack("<BB", 0x26, INT_SIZES[t])  # INTN
        if t == "bit":
            return struct.pack("<BB", 0x68, 1)  # BITN
        if t == "real":
            return struct.pack("<BB", 0x6D, 4)  # FLTN
        if t == "float":
            return struct.pack("<BB", 0x6D, 8)
        if t == "money":
            return struct.pack("<BB", 0x6E, 8)  # MONEYN
        if t == "smallmoney":
            return struct.pack("<BB", 0x6E, 4)
        if t in ("decimal", "numeric"):
            code = 0x6A if t == "decimal" else 0x6C  # DECIMALN / NUMERICN
            return struct.pack("<BBBB", code, self.size, self.precision, self.scale)
        if self.plp and t in ("varchar", "nvarchar"):
            code = 0xA7 if t == "varchar" else 0xE7
            return struct.pack("<BH", code, 0xFFFF) + COLLATION
        if t == "varchar":
            return struct.pack("<BH", 0xA7, self.length) + COLLATION  # BIGVARCHR
        if t == "char":
            return struct.pack("<BH", 0xAF, self.length) + COLLATION  # BIGCHAR
        if t == "nvarchar":
            return struct.pack("<BH", 0xE7, self.length * 2) + COLLATION  # NVARCHAR
        if t == "varbinary":
            return struct.pack("<BH", 0xA5, self.length)  # BIGVARBINARY
        if t == "datetime":
            return struct.pack("<BB", 0x6F, 8)  # DATETIMN
        if t == "date":
            return struct.pack("<B", 0x28)  # DATEN
        if t == "time":
            return struct.pack("<BB", 0x29, self.scale)  # TIMEN
        if t == "datetime2":
            return struct.pack("<BB", 0x2A, self.scale)  # DATETIME2N
        raise ColumnError(t)

    def metadata(self):
        # UserType 0, flags: nullable (0x0001)
        return struct.pack("<IH", 0, 0x0001) + self.type_info() + b_varchar(self.name)

    def value(self, v):
        t = self.type
        long_len = t in ("varchar", "char", "nvarchar", "varbinary")
        if self.plp and t in ("varchar", "nvarchar"):
            if v is None:
                return struct.pack("<Q", 0xFFFFFFFFFFFFFFFF)
            data = str(v).encode("cp1252" if t == "varchar" else "utf-16-le")
            out = bytearray(struct.pack("<Q", len(data)))
            for i in range(0, len(data), 1000):  # several chunks, as a server sends long values
                out += struct.pack("<I", len(data[i:i + 1000])) + data[i:i + 1000]
            return bytes(out + struct.pack("<I", 0))
        if v is None:
            return struct.pack("<H", 0xFFFF) if long_len else b"\x00"
        if t in INT_SIZES:
            fmt = {1: "<B", 2: "<h", 4: "<i", 8: "<q"}[INT_SIZES[t]]
            return struct.pack("<B", INT_SIZES[t]) + struct.pack(fmt, int(v))
        if t == "bit":
            return struct.pack("<BB", 1, 1 if v else 0)
        if t == "real":
            return struct.pack("<Bf", 4, float(v))
        if t == "float":
            return struct.pack("<Bd", 8, float(v))
        if t in ("money", "smallmoney"):
            units = EXACT.multiply(decimal.Decimal(str(v)), 10000)
            if units != units.to_integral_value():
                raise ColumnError("money has at most 4 decimals: %r" % v)
            units = int(units)
            if t == "smallmoney":
                return struct.pack("<Bi", 4, units)
            return struct.pack("<BII", 8, (units >> 32) & 0xFFFFFFFF, units & 0xFFFFFFFF)
        if t in ("decimal", "numeric"):
            d = decimal.Decimal(str(v))
            scaled = d.scaleb(self.scale, context=EXACT)
            if scaled != scaled.to_integral_value():
                raise ColumnError("%r has more than %d decimals" % (v, self.scale))
            n = int(scaled)
            if abs(n) >= 10 ** self.precision:
                raise ColumnError("%r does not fit precision %d" % (v, self.precision))
            sign = 0 if n < 0 else 1
            return struct.pack("<BB", self.size, sign) + abs(n).to_bytes(self.size - 1, "little")
        if t in ("varchar", "char"):
            data = str(v).encode("cp1252")
            if t == "char":
                data = data.ljust(self.length, b" ")
            return struct.pack("<H", len(data)) + data
        if t == "nvarchar":
            data = str(v).encode("utf-16-le")
            return struct.pack("<H", len(data)) + data
        if t == "varbinary":
            data = bytes.fromhex(str(v))
            return struct.pack("<H", len(data)) + data
        if t == "datetime":
            d, tm = split_datetime(str(v))
            days = (d - datetime.date(1900, 1, 1)).days
            units7 = parse_time(tm, 7)
            ticks = (units7 * 300 + 5_000_000) // 10_000_000  # 1/300 s, rounded
            return struct.pack("<BiI", 8, days, ticks)
        if t == "date":
            days = parse_date(str(v)).toordinal() - 1
            return struct.pack("<B", 3) + days.to_bytes(3, "little")
        if t == "time":
            units = parse_time(str(v), self.scale)
            return struct.pack("<B", self.size) + units.to_bytes(self.size, "little")
        if t == "datetime2":
            d, tm = split_datetime(str(v))
            units = parse_time(tm, self.scale)
            days = d.toordinal() - 1
            return (struct.pack("<B", self.size + 3) + units.to_bytes(self.size, "little")
                    + days.to_bytes(3, "little"))
        raise ColumnError(t)


INT_SIZES = {"tinyint": 1, "smallint": 2, "int": 4, "bigint": 8}
SIMPLE_TYPES = {"bit", "real", "float", "money", "smallmoney", "decimal", "numeric", "varchar", "char",
                "nvarchar", "varbinary", "datetime", "date", "time", "datetime2"}


def result_set(spec):
    cols = [Column(c) for c in spec["columns"]]
    out = bytearray(struct.pack("<BH", TOK_COLMETADATA, len(cols)))
    for c in cols:
        out += c.metadata()
    for row in spec.get("rows", []):
        if len(row) != len(cols):
            raise ColumnError("row %r does not have %d values" % (row, len(cols)))
        out.append(TOK_ROW)
        for c, v in zip(cols, row):
            out += c.value(v)
    return bytes(out), len(spec.get("rows", []))


# ---------------------------------------------------------------- server

class Config:
    def __init__(self, path):
        self.path = path

    def load(self):
        with open(self.path, encoding="utf-8") as f:
            return json.load(f)


# Statements FreeTDS and ODBC drivers send on their own around a connect.
SESSION_STATEMENT = re.compile(r"\s*(set\s|use\s|if\s+@@trancount|select\s+@@)", re.IGNORECASE)


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        self.packet_size = DEFAULT_PACKET_SIZE
        self.packet_id = 1
        with self.server.counter_lock:
            self.server.counter += 1
            self.conn_no = self.server.counter
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    # -- transport
    def recv_exact(self, n):
        buf = bytearray()
        while len(buf) < n:
            chunk = self.request.recv(n - len(buf))
            if not chunk:
                raise ClientGone()
            buf += chunk
        return bytes(buf)

    def read_message(self):
        """One message: packets up to the one marked end-of-message. Returns (type, payload)."""
        payload = bytearray()
        while True:
            header = self.recv_exact(8)
            ptype, status, length = header[0], header[1], struct.unpack(">H", header[2:4])[0]
            if length < 8:
                raise ClientGone()
            payload += self.recv_exact(length - 8)
            if status & STATUS_EOM:
                return ptype, bytes(payload)

    def send_message(self, data, ptype=PKT_REPLY):
        room = self.packet_size - 8
        chunks = [data[i:i + room] for i in range(0, len(data), room)] or [b""]
        out = bytearray()
        for i, chunk in enumerate(chunks):
            status = STATUS_EOM if i == len(chunks) - 1 else 0
            out += struct.pack(">BBHHBB", ptype, status, len(chunk) + 8, 0, self.packet_id & 0xFF, 0)
            out += chunk
            self.packet_id += 1
        self.request.sendall(bytes(out))

    def log(self, entry):
        entry = dict(entry, conn=self.conn_no)
        line = json.dumps(entry, ensure_ascii=True) + "\n"
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as f:
                f.write(line)

    # -- conversation
    def handle(self):
        try:
            if self.server.silent:
                while self.request.recv(4096):
                    pass
                return
            if not self.prelogin():
                return
            if not self.login():
                return
            while True:
                ptype, payload = self.read_message()
                if ptype == PKT_SQL_BATCH:
                    self.batch(payload)
                elif ptype == PKT_ATTENTION:
                    self.send_message(done(DONE_ATTN))
                elif ptype == PKT_TRANSACTION:
                    self.send_message(done(DONE_FINAL))
                else:
                    self.send_message(message_token(TOK_ERROR, 50000, 1, 16,
                                                    "This server answers SQL batches only.")
                                      + done(DONE_ERROR))
        except (ClientGone, ConnectionError, OSError):
            pass

    def prelogin(self):
        ptype, payload = self.read_message()
        if ptype != PKT_PRELOGIN:
            return False
        # VERSION, ENCRYPTION = NOT_SUP, INSTOPT, THREADID, MARS off
        options = [
            (0x00, bytes([16, 0, 0x10, 0x7F, 0, 0])),
            (0x01, bytes([0x02])),
            (0x02, b"\x00"),
            (0x03, struct.pack(">I", self.conn_no)),
            (0x04, b"\x00"),
        ]
        head = bytearray()
        body = bytearray()
        offset = len(options) * 5 + 1
        for token, value in options:
            head += struct.pack(">BHH", token, offset + len(body), len(value))
            body += value
        head.append(0xFF)
        self.send_message(bytes(head + body))
        return True

    def login(self):
        ptype, payload = self.read_message()
        if ptype != PKT_LOGIN7 or len(payload) < 94:
            return False
        tds_version, packet_size = struct.unpack_from("<II", payload, 4)

        def field(index):
            off, count = struct.unpack_from("<HH", payload, 36 + index * 4)
            return payload[off:off + count * 2]

        user = field(1).decode("utf-16-le", "replace")
        password = bytes(((b ^ 0xA5) >> 4 | ((b ^ 0xA5) & 0x0F) << 4) for b in field(2)).decode(
            "utf-16-le", "replace")
        database = field(8).decode("utf-16-le", "replace")
        if 512 <= packet_size <= 32767:
            self.packet_size = packet_size
        self.log({"login": user, "database": database, "tds_version": "%08x" % tds_version})

        want = self.server.config.load().get("login", {})
        db = database or want.get("database", "master")
        if user != want.get("user") or password != want.get("password"):
            self.send_message(message_token(TOK_ERROR, 18456, 1, 14, "Login failed for user '%s'." % user)
                              + done(DONE_ERROR))
            return False
        if database and database.lower() != want.get("database", "").lower():
            self.send_message(
                message_token(TOK_ERROR, 4060, 1, 11,
                              'Cannot open database "%s" requested by the login. The login failed.' % database)
                + message_token(TOK_ERROR, 18456, 1, 14, "Login failed for user '%s'." % user)
                + done(DONE_ERROR))
            return False
        reply = (env_change(1, db, "master")
                 + message_token(TOK_INFO, 5701, 2, 0, "Changed database context to '%s'." % db)
                 + env_change(7, COLLATION, b"")
                 + env_change(2, "us_english", "")
                 + message_token(TOK_INFO, 5703, 1, 0, "Changed language setting to us_english.")
                 + login_ack()
                 + env_change(4, str(self.packet_size), str(packet_size))
                 + done(DONE_FINAL))
        self.send_message(reply)
        return True

    def batch(self, payload):
        # ALL_HEADERS (TDS 7.2+): a 4-byte total length that includes itself.
        skip = struct.unpack_from("<I", payload, 0)[0] if len(payload) >= 4 else 0
        if skip < 4 or skip > len(payload):
            skip = 0
        sql = payload[skip:].decode("utf-16-le", "replace")
        self.log({"sql": sql})
        try:
            config = self.server.config.load()
        except (OSError, ValueError) as e:
            self.send_error(50000, "The test server cannot read its configuration: %s" % e)
            return
        for h in config.get("handlers", []):
            if "sql" in h and h["sql"] != sql:
                continue
            if "regex" in h and not re.fullmatch(h["regex"], sql, re.DOTALL):
                continue
            self.answer(h)
            return
        if SESSION_STATEMENT.match(sql):
            self.send_message(done(DONE_FINAL))
            return
        self.send_error(50000, "The test server has no answer for this SQL text.")

    def send_error(self, number, text, klass=16, state=1):
        self.send_message(message_token(TOK_ERROR, number, state, klass, text) + done(DONE_ERROR))

    def answer(self, h):
        if h.get("hang"):
            # Say nothing until the client cancels; then acknowledge the attention.
            while True:
                ptype, _ = self.read_message()
                if ptype == PKT_ATTENTION:
                    self.send_message(done(DONE_ATTN))
                    return
        if "error" in h:
            e = h["error"]
            self.send_error(int(e.get("number", 50000)), e["message"], int(e.get("class", 16)),
                            int(e.get("state", 1)))
            return
        if "rowcount" in h:
            self.send_message(done(DONE_COUNT, 0xC3, int(h["rowcount"])))
            return
        results = h.get("results") or [h["result"]]
        try:
            parts = [result_set(r) for r in results]
        except (ColumnError, KeyError, ValueError, OverflowError) as e:
            self.send_error(50000, "The test server cannot build this result: %s" % e)
            return
        out = bytearray()
        for i, (data, rows) in enumerate(parts):
            out += data
            more = DONE_MORE if i < len(parts) - 1 else 0
            out += done(DONE_COUNT | more, 0xC1, rows)
        self.send_message(bytes(out))


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--config", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.config = Config(args.config)
    server.log_path = args.log
    server.log_lock = threading.Lock()
    server.counter = 0
    server.counter_lock = threading.Lock()
    server.silent = args.silent

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    worker = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
    worker.start()
    print(server.server_address[1], flush=True)
    parent = os.getppid()
    # Stop on SIGTERM, and also when the test that started us is gone.
    while not stop.wait(0.5):
        if os.getppid() != parent:
            break
    server.shutdown()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
