#!/usr/bin/env python3
"""Forwards a loopback port to another, holding every chunk back by a delay
in each direction, as a distant server would (latency, not a bandwidth
limit). With --no-pipelining the server's CAPA reply loses its PIPELINING
line, so a client takes it for a server that does not pipeline.

Usage: latency_proxy.py LISTEN_PORT TARGET_PORT [DELAY_MS] [--no-pipelining]
"""
import asyncio
import sys


async def pump(reader, writer, delay, rewrite):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        writer.close()

    sender = asyncio.create_task(deliver())
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            await queue.put((loop.time() + delay, rewrite(data)))
    finally:
        await queue.put((0, None))
        await sender


async def main():
    listen, target = int(sys.argv[1]), int(sys.argv[2])
    delay = (int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3].isdigit() else 20) / 1000
    strip = "--no-pipelining" in sys.argv
    same = lambda data: data
    hide = lambda data: data.replace(b"\r\nPIPELINING\r\n", b"\r\nX-NOT-OFFERED\r\n")

    async def serve(client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
        await asyncio.gather(pump(client_reader, server_writer, delay, same),
                             pump(server_reader, client_writer, delay, hide if strip else same),
                             return_exceptions=True)

    server = await asyncio.start_server(serve, "127.0.0.1", listen)
    async with server:
        await server.serve_forever()


asyncio.run(main())
