#!/usr/bin/python3
"""Lists the streams of a compound file as olefile sees them, one line each:
   stream <path> <size> <hex of the bytes>
Exit code 2 when the file is not a compound file."""
import sys

import olefile


def main():
    path = sys.argv[1]
    if not olefile.isOleFile(path):
        print("not-a-compound-file")
        return 2
    with olefile.OleFileIO(path) as ole:
        for entry in ole.listdir(streams=True, storages=True):
            name = "/".join(entry)
            if ole.get_type(entry) == olefile.STGTY_STREAM:
                data = ole.openstream(entry).read()
                print("stream %s %d %s" % (name, len(data), data.hex()))
            else:
                print("storage %s" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
