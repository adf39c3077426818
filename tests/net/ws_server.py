# An independent WebSocket peer for the client tests: echoes what it gets; "frag" is answered
# by a text message in two fragments, "ping" by a ping that must be answered, "close" by a
# close. Prints its port, then serves until it is terminated.
import asyncio
import websockets


async def handler(ws, path=None):
    try:
        async for msg in ws:
            if msg in (b"frag", "frag"):
                await ws.send(["ab", "cd"])
            elif msg in (b"ping", "ping"):
                pong = await ws.ping(b"x")
                await asyncio.wait_for(pong, 60)
                await ws.send(b"pong-ok")
            elif msg in (b"close", "close"):
                await ws.close()
                return
            else:
                await ws.send(msg)
    except websockets.ConnectionClosed:
        pass


async def main():
    async with websockets.serve(handler, "127.0.0.1", 0, max_size=None, compression=None) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()


asyncio.run(main())
