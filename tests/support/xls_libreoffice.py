#!/usr/bin/python3
"""Opens an .xls file in LibreOffice (headless) and prints its active sheet as CSV, cell texts as shown
(UTF-8, comma separated, texts quoted only when needed). Uses a private, temporary LibreOffice profile.
Exit code 2 and "unavailable" when LibreOffice is not installed; 1 when the conversion fails."""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if not soffice:
        print("unavailable")
        return 2
    source = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="plova-lo-") as work:
        profile = "file://" + os.path.join(work, "profile")
        # 44 comma, 34 quote, 76 UTF-8, row 1, no column formats, language default, quote texts only as
        # needed, detect special numbers, save cell contents as shown.
        target = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"
        done = subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore",
                               "--convert-to", target, "--outdir", work, source],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        csv = os.path.join(work, os.path.splitext(os.path.basename(source))[0] + ".csv")
        if not os.path.exists(csv):
            print("error conversion failed: %s" % (done.stdout + done.stderr).decode("utf-8", "replace").strip())
            return 1
        with open(csv, encoding="utf-8") as f:
            sys.stdout.write(f.read())
    return 0


if __name__ == "__main__":
    sys.exit(main())
