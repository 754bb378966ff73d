"""Writes a Windows archive whose bytes depend only on its contents and SOURCE_DATE_EPOCH.

Usage: python3 make_zip.py OUT.zip NAME=FILE[:text] ...

Each NAME in the archive holds FILE; with :text, its line ends are written as CR
LF. Entries keep the order given, all with the time of SOURCE_DATE_EPOCH (UTC,
no earlier than 1980, the first time a zip entry can hold) and the same
attributes, so that two runs give the same archive.
"""

import os
import sys
import time
import zipfile


def entry_time():
    stamp = time.gmtime(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")))
    return max(stamp[:6], (1980, 1, 1, 0, 0, 0))


def with_crlf(data: bytes) -> bytes:
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: make_zip.py OUT.zip NAME=FILE[:text] ...")
    date_time = entry_time()
    with zipfile.ZipFile(sys.argv[1], "w") as archive:
        for member in sys.argv[2:]:
            name, source = member.split("=", 1)
            text = source.endswith(":text")
            if text:
                source = source[:-len(":text")]
            with open(source, "rb") as handle:
                data = handle.read()
            info = zipfile.ZipInfo(name, date_time)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            info.internal_attr = 1 if text else 0
            archive.writestr(info, with_crlf(data) if text else data, compresslevel=9)


if __name__ == "__main__":
    main()
