#!/usr/bin/env python3
"""Test peer for the demo room: one port on 127.0.0.1 that speaks the WebSocket (binary frames
of catalogue messages) and serves one file over plain HTTP.

A frame holds one message: one byte with the length of the message name, the name
("loginResult", ...), then the message's protocol-buffer bytes. The fields are written by hand
from the catalogue (net/proto), so this peer needs nothing beyond the standard library.

Usage: demo_server.py PORT_FILE  - writes the chosen port to PORT_FILE, serves until SIGTERM.
"""
import base64
import hashlib
import os
import signal
import socket
import struct
import sys
import threading

DOWNLOAD_NAME = "demo-note.txt"
DOWNLOAD_BODY = "a file from the demo server\n".encode()
ROOM_ID = 7001
USER_ID = 1001
FISH = [  # (fish id, type: template letter "_" index, road id of the package's line table, start
          # on the room clock in ms)
    (31, "c_0", 12, 0),  # the shark, sent with the room entry: its start sets the room clock
    (32, "c_1", 15, 20000),  # the turtle, sent out once the room's scene is ready, due 20 s later
]
PRIZE = "二等奖"
PRIZE_POCKET = 17


# --- protocol-buffer writing --------------------------------------------------------------------
def varint(n):
    if n < 0:
        n += 1 << 64
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def f_int(field, n):
    return varint(field << 3) + varint(n)


def f_bytes(field, data):
    if isinstance(data, str):
        data = data.encode()
    return varint((field << 3) | 2) + varint(len(data)) + data


def f_float(field, x):
    return varint((field << 3) | 5) + struct.pack("<f", x)


def read_fields(data):
    """Field number -> first value (ints and byte strings)."""
    out, i = {}, 0
    while i < len(data):
        key, i = read_varint(data, i)
        field, wire = key >> 3, key & 7
        if wire == 0:
            v, i = read_varint(data, i)
        elif wire == 2:
            n, i = read_varint(data, i)
            v, i = data[i:i + n], i + n
        elif wire == 5:
            v, i = struct.unpack("<f", data[i:i + 4])[0], i + 4
        elif wire == 1:
            v, i = struct.unpack("<d", data[i:i + 8])[0], i + 8
        else:
            raise ValueError("wire type %d" % wire)
        out.setdefault(field, v)
    return out


def read_varint(data, i):
    n = shift = 0
    while True:
        b = data[i]
        i += 1
        n |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return n, i


def fish_out(fish_id, fish_type, road_id, fish_time):
    # onRoomFishOut: fishTime 1, fishType 2, fishBlood 3, fishIdList 4 (fishIdInfo: fishId 1,
    # fishAlive 2), delayTime 5, road 6, is_call 7.
    return (f_float(1, fish_time) + f_bytes(2, fish_type) + f_int(3, 30) +
            f_bytes(4, f_int(1, fish_id) + f_int(2, 1)) + f_float(5, 0.0) + f_bytes(6, f_int(1, road_id)) + f_int(7, 0))


# --- WebSocket ----------------------------------------------------------------------------------
def send_frame(conn, payload, opcode=2):
    head = bytes([0x80 | opcode])
    n = len(payload)
    if n < 126:
        head += bytes([n])
    elif n < 65536:
        head += bytes([126]) + struct.pack(">H", n)
    else:
        head += bytes([127]) + struct.pack(">Q", n)
    conn.sendall(head + payload)


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def recv_frame(conn):
    b0, b1 = recv_exact(conn, 2)
    n = b1 & 0x7F
    if n == 126:
        n = struct.unpack(">H", recv_exact(conn, 2))[0]
    elif n == 127:
        n = struct.unpack(">Q", recv_exact(conn, 8))[0]
    mask = recv_exact(conn, 4) if b1 & 0x80 else b"\0\0\0\0"
    data = bytes(c ^ mask[i % 4] for i, c in enumerate(recv_exact(conn, n)))
    return b0 & 0x0F, data


def send_message(conn, name, body):
    send_frame(conn, bytes([len(name)]) + name.encode() + body)


def log(text):
    print("demo-server: " + text, flush=True)


def room(conn):
    while True:
        opcode, data = recv_frame(conn)
        if opcode == 8:
            send_frame(conn, data[:2], 8)
            return
        if opcode == 9:
            send_frame(conn, data, 10)
            continue
        if opcode != 2 or not data:
            continue
        name = data[1:1 + data[0]].decode()
        fields = read_fields(data[1 + data[0]:])
        log("got " + name)
        if name == "login":
            # loginResult: result 1, message 2, userId 3 (no ticket: the demo keeps no credential)
            send_message(conn, "loginResult", f_int(1, 0) + f_bytes(2, "welcome") + f_int(3, USER_ID))
        elif name == "joinRoom":
            body = (f_int(1, 0) + f_bytes(2, "joined") + f_int(3, fields.get(1, ROOM_ID)) + f_int(4, 2) +
                    f_int(5, USER_ID) + f_bytes(7, fish_out(*FISH[0])))
            send_message(conn, "joinRoomResult", body)
        elif name == "gameScenceInitOK":
            for fish in FISH[1:]:
                send_message(conn, "onRoomFishOut", fish_out(*fish))
        elif name == "playerFire":
            # playerGetFishResult: getFish 1 = playGetFist {fishId 1, userId 2, exp 3}
            aim = fields.get(5, 0)
            send_message(conn, "playerGetFishResult", f_bytes(1, f_int(1, aim) + f_int(2, USER_ID) + f_int(3, 25)))
        elif name == "getLotteryReward":
            # rewards 3 = rewardInfo {item_type 1: the pocket the wheel lands on, item_num 2}
            reward = f_int(1, PRIZE_POCKET) + f_bytes(2, "1")
            send_message(conn, "getLotteryRewardResult", f_int(1, 0) + f_bytes(2, PRIZE) + f_bytes(3, reward))


def serve(conn):
    try:
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = conn.recv(4096)
            if not chunk:
                return
            head += chunk
        lines = head.split(b"\r\n\r\n")[0].decode("latin-1").split("\r\n")
        path = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else "/"
        headers = {k.strip().lower(): v.strip() for k, _, v in (l.partition(":") for l in lines[1:])}
        if headers.get("upgrade", "").lower() == "websocket":
            accept = base64.b64encode(hashlib.sha1(
                (headers["sec-websocket-key"] + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest()).decode()
            conn.sendall(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: " + accept + "\r\n\r\n").encode())
            log("room connection")
            room(conn)
        elif path == "/" + DOWNLOAD_NAME:
            conn.sendall(("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n"
                          "Connection: close\r\n\r\n" % len(DOWNLOAD_BODY)).encode() + DOWNLOAD_BODY)
            log("served " + DOWNLOAD_NAME)
        else:
            conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
    except (ConnectionError, OSError, ValueError, IndexError, KeyError):
        pass
    finally:
        conn.close()


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: demo_server.py PORT_FILE")
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(8)
    port = srv.getsockname()[1]
    tmp = sys.argv[1] + ".part"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, sys.argv[1])  # the port file appears whole
    log("listening on 127.0.0.1:%d" % port)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    while True:
        conn, _ = srv.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
