#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Stages the files a Windows user gets in one folder and zips that folder.

    portable.py STAGE_DIR ZIP SOURCE=NAME...

Every staged file, and every entry of the zip, carries the date SOURCE_DATE_EPOCH names (the
current time without it); the zip holds its entries in the order given, with fixed permissions
and no owner, so the same files make the same zip byte for byte wherever they are built. The
installer is made from the same staged folder, whose dates it stores too.
"""
import os
import shutil
import sys
import time
import zipfile

FOLDER = "Quorlin"


def release_time():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    return int(epoch) if epoch else int(time.time())


def stage(stage_dir, sources, when):
    shutil.rmtree(stage_dir, ignore_errors=True)
    os.makedirs(stage_dir)
    staged = []
    for source, name in sources:
        target = os.path.join(stage_dir, name)
        shutil.copyfile(source, target)
        os.utime(target, (when, when))
        staged.append((target, name))
    return staged


def write_zip(zip_path, staged, when):
    # A zip's dates are local times without a zone: the release's time in UTC is the one
    # every builder agrees on.
    date_time = time.gmtime(when)[:6]
    temporary = zip_path + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for path, name in staged:
            entry = zipfile.ZipInfo(f"{FOLDER}/{name}", date_time)
            entry.create_system = 0  # MS-DOS: no Unix owner or mode is recorded
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as data:
                archive.writestr(entry, data.read())
    os.replace(temporary, zip_path)


def main(arguments):
    if len(arguments) < 3 or any("=" not in pair for pair in arguments[2:]):
        sys.exit("usage: portable.py STAGE_DIR ZIP SOURCE=NAME...")
    stage_dir, zip_path = arguments[0], arguments[1]
    sources = [tuple(pair.rsplit("=", 1)) for pair in arguments[2:]]
    when = release_time()
    write_zip(zip_path, stage(stage_dir, sources, when), when)


if __name__ == "__main__":
    main(sys.argv[1:])
