#!/usr/bin/env python3
"""A local SMTP server for the tests and the benchmark.

Listens on 127.0.0.1 on a free port and prints that port on its first line.
Every message it accepts is written to DIR as one JSON file (NNNNNN.json): the
envelope, the headers as sent, the subject and body as Python's e-mail package
decodes them. --refuse ADDRESS answers RCPT for that address with 550;
--drop ADDRESS closes the connection, without an answer, when the data of a
message to that address arrives. --decode no keeps only the envelope (the
benchmark). --tls CERT KEY offers STARTTLS with that certificate and requires
it. The server stops by itself after --seconds.
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP


class Sink:
    def __init__(self, folder, refuse, drop, decode):
        self.folder = folder
        self.refuse = {a.lower() for a in refuse}
        self.drop = {a.lower() for a in drop}
        self.decode = decode
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refuse:
            return '550 5.1.1 Recipient refused'
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        if any(r.lower() in self.drop for r in envelope.rcpt_tos):
            server.transport.close()
            return '421 closing'
        self.count += 1
        record = {'mail_from': envelope.mail_from, 'rcpt_tos': list(envelope.rcpt_tos)}
        if self.decode:
            raw = envelope.original_content or envelope.content
            msg = email.message_from_bytes(raw, policy=email.policy.default)
            record['headers'] = {k: str(v) for k, v in msg.raw_items()}
            record['subject'] = str(msg['subject'])
            record['body'] = msg.get_content()
            record['charset'] = msg.get_content_charset()
        path = os.path.join(self.folder, '%06d.json' % self.count)
        with open(path + '.part', 'w', encoding='utf-8') as f:
            json.dump(record, f, ensure_ascii=False)
        os.replace(path + '.part', path)
        return '250 OK'


async def main():
    p = argparse.ArgumentParser()
    p.add_argument('folder')
    p.add_argument('--refuse', action='append', default=[])
    p.add_argument('--drop', action='append', default=[])
    p.add_argument('--decode', default='yes')
    p.add_argument('--seconds', type=float, default=300)
    p.add_argument('--tls', nargs=2, metavar=('CERT', 'KEY'))
    a = p.parse_args()
    sink = Sink(a.folder, a.refuse, a.drop, a.decode == 'yes')
    options = {}
    if a.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.tls[0], a.tls[1])
        options.update(tls_context=context, require_starttls=True)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(sink, hostname='localhost', decode_data=False, data_size_limit=10 * 1024 * 1024, **options),
        '127.0.0.1', 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    # The server serves from its creation; it is closed after the seconds.
    async with server:
        await asyncio.sleep(a.seconds)


if __name__ == '__main__':
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
