#!/usr/bin/env python3
"""Speed and memory of a purge on a large user base, against the floors of the machine.

Builds its hosts with dormcut-mkhost, runs every comparison as alternating pairs in one run and
prints one table: the median time of each side, the median of the per-pair ratios, and the target.
The purge that deletes every user keeps its log from one run to the next, as a board does.
Then the memory of dormcut-undo taking back the last of ten purges of 50,000 users each (with an
undo between each two) against taking back a purge that is alone in its log (--smoke: of --users),
and the peaks beside the night after a purge of every user, a log of many nights and a sparse log.

  python3 bench/run.py --build build-rel [--users 32767] [--pairs 9] [--log-mb 100] [--smoke]
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

try:
    import fcntl
    import termios
except ImportError:  # pragma: no cover - POSIX only
    fcntl = termios = None


def make_host(mkhost, directory, users, inactive):
    """A host whose names run 10 to 30 characters, as a real user base's do."""
    subprocess.run([mkhost, directory, "--users", str(users), "--inactive", str(inactive),
                    "--deleted", "0", "--protected", "0", "--days", "90", "--seed", "11",
                    "--name-length", "10-30"],
                   check=True, stdout=subprocess.DEVNULL)


def data_files(host):
    """users.dat and users.idx of a generated host (the generator's data directory)."""
    for root, _, files in os.walk(host):
        names = {name.lower(): os.path.join(root, name) for name in files}
        if "users.dat" in names and "users.idx" in names:
            return names["users.dat"], names["users.idx"]
    raise SystemExit("no users.dat/users.idx under " + host)


def timed(command, stdout=subprocess.DEVNULL, before=None):
    if before:
        before()
    start = time.perf_counter()
    subprocess.run(command, stdout=stdout, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def run_on_pty(command):
    """Runs `command` on an 80 x 25 pseudo-terminal whose output is drained; time and bytes.
    The child is started the way the redirected runs are (no fork of this interpreter), with
    the terminal as its standard input, output and error."""
    master, slave = os.openpty()
    if fcntl:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    start = time.perf_counter()
    child = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave)
    os.close(slave)
    received = 0
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's last user closed it
            break
        if not chunk:
            break
        received += len(chunk)
    child.wait()
    seconds = time.perf_counter() - start
    os.close(master)
    return seconds, received


def peak_rss_kib(command):
    """Peak resident set of one run of `command`, in KiB, as GNU time reports it (a child forked
    from this interpreter would count the interpreter's own pages in its peak)."""
    if not os.access("/usr/bin/time", os.X_OK):
        raise SystemExit("bench: /usr/bin/time (Debian package time) is needed for the memory rows")
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=True)
    return int(out.stderr.strip().splitlines()[-1])


def undo_peak_rss_kib(dormcut, undo, mkhost, directory, users, purges, runs=7):
    """Peak resident set of dormcut-undo taking back the last of `purges` purges that each
    deleted every one of `users` users, with an undo of each purge before the next, in KiB (the
    median of `runs`), and the undo's median time in seconds. The log and the data files are put
    back as the last purge left them before every run, untimed."""
    make_host(mkhost, directory, users, 1)
    dat, idx = data_files(directory)
    log = os.path.join(os.path.dirname(dat), "dormcut.log")
    for purge in range(purges):
        if purge > 0:
            subprocess.run([undo, directory], stdout=subprocess.DEVNULL, check=True)
        subprocess.run([dormcut, directory, "90"], stdout=subprocess.DEVNULL, check=True)
    kept = {name: name + ".purged" for name in (dat, idx, log)}
    for name, copy in kept.items():
        shutil.copyfile(name, copy)

    def refresh():
        for name, copy in kept.items():
            shutil.copyfile(copy, name)

    peaks, seconds = [], []
    for _ in range(runs):
        refresh()
        peaks.append(peak_rss_kib([undo, directory]))
        refresh()
        seconds.append(timed([undo, directory]))
    return statistics.median(peaks), statistics.median(seconds), os.path.getsize(log)


def peak_and_status(command):
    """Peak resident set (KiB) and exit status of one run of `command`, which may fail."""
    out = subprocess.run(["/usr/bin/time", "-f", "%M %x"] + command, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=False)
    peak, status = out.stderr.strip().splitlines()[-1].split()
    return int(peak), int(status)


def nights_log(path, data, nights, deleting_every, users):
    """A purge log of `nights` nightly runs of the host whose data directory is `data`, as the
    program writes them: most nights delete nobody, every `deleting_every`-th deletes a few users
    and is taken back by an undo the next morning."""
    records = [(r * 7919) % users for r in range(users)]
    run = 0
    with open(path, "w", encoding="utf-8") as log:
        for night in range(nights):
            run += 1
            log.write("%d\tpurge\tdormcut-log-1\t2026-01-01 04:00:00\t0.30\t/srv/bbs\t%s\t90\n"
                      % (run, data))
            deleted = records[night % users:night % users + 3] if night % deleting_every == 0 else []
            for record in deleted:
                log.write("%d\tdelete\t%d\tA Caller Of Old\t06-15-98\t10417\t33089\t0\n"
                          % (run, record))
            log.write("%d\tend\t%d\t%d\t0\tcomplete\n" % (run, users, len(deleted)))
            if deleted:
                run += 1
                log.write("%d\tundo\tdormcut-log-1\t2026-01-01 09:00:00\t0.30\t/srv/bbs\t%s\t%d\n"
                          % (run, data, run - 1))
                for record in deleted:
                    log.write("%d\trestore\t%d\tA Caller Of Old\t33089\t0\n" % (run, record))
                log.write("%d\tundone\t%d\t0\tcomplete\t0\n" % (run, len(deleted)))
    return run


def night_after_rows(dormcut, report, undo, gone, goneDat, goneIdx, pristine, count):
    """The night after a purge of every user, the log kept, against the same night without a
    log; the peaks of dormcut, dormcut-report and the undo of that purge; a sparse 1 GiB log."""
    goneLog = os.path.join(os.path.dirname(goneDat), "dormcut.log")
    for name in (goneDat, goneIdx):
        shutil.copyfile(os.path.join(pristine, os.path.basename(name)), name)
    if os.path.exists(goneLog):
        os.remove(goneLog)
    subprocess.run([dormcut, gone, "90"], stdout=subprocess.DEVNULL, check=True)
    kept = {name: name + ".purged" for name in (goneDat, goneIdx, goneLog)}
    for name, copy in kept.items():
        shutil.copyfile(name, copy)
    night = pairs(count, lambda: timed([dormcut, gone, "90"]),
                  lambda: timed([dormcut, "--no-log", gone, "90"]))
    peaks = {
        "dormcut, the night after a purge of every user":
            statistics.median(peak_rss_kib([dormcut, gone, "90"]) for _ in range(5)),
        "dormcut-report, the same night":
            statistics.median(peak_rss_kib([report, gone, "90"]) for _ in range(5)),
    }
    undos, seconds = [], []
    for _ in range(3):
        for name, copy in kept.items():
            shutil.copyfile(copy, name)
        undos.append(peak_rss_kib([undo, "--quiet", "--run", "1", gone]))
        for name, copy in kept.items():
            shutil.copyfile(copy, name)
        seconds.append(timed([undo, "--quiet", "--run", "1", gone]))
    for name, copy in kept.items():
        shutil.copyfile(copy, name)
        os.remove(copy)
    peaks["dormcut-undo of that purge (%.2f s)" % statistics.median(seconds)] = \
        statistics.median(undos)
    return night, peaks


def sparse_log_peaks(dormcut, report, undo, mkhost, directory):
    """A log of 1 GiB with no line feed, nothing of it on the disk: each program's peak and exit
    status."""
    make_host(mkhost, directory, 1000, 0)
    dat, _ = data_files(directory)
    log = os.path.join(os.path.dirname(dat), "dormcut.log")
    with open(log, "wb") as f:
        f.truncate(1 << 30)
    return {"dormcut": peak_and_status([dormcut, directory, "90"]),
            "dormcut-report": peak_and_status([report, directory, "90"]),
            "dormcut-undo": peak_and_status([undo, directory])}


def many_runs_rows(undo, mkhost, directory, count, megabytes):
    """dormcut-undo --list and --dry-run of a log of many nights, against cat of the log, and
    their peaks."""
    make_host(mkhost, directory, 2000, 0)
    dat, _ = data_files(directory)
    data = os.path.dirname(dat) + "/"
    log = os.path.join(os.path.dirname(dat), "dormcut.log")
    runs = nights_log(log, data, megabytes * 8000, 50, 2000)
    listing = pairs(count, lambda: timed([undo, "--list", directory]),
                    lambda: timed(["cat", log]))
    dry = pairs(count, lambda: timed([undo, "--dry-run", "--quiet", directory]),
                lambda: timed(["cat", log]))
    peaks = {"dormcut-undo --list of %d runs (%.0f MB)" % (runs, os.path.getsize(log) / 1e6):
                 peak_rss_kib([undo, "--list", directory]),
             "dormcut-undo --dry-run of the same log":
                 peak_rss_kib([undo, "--dry-run", "--quiet", directory])}
    return listing, dry, peaks


def pairs(count, first, second):
    """Alternating runs of two timed actions; their medians and the median per-pair ratio."""
    a, b, ratios = [], [], []
    for i in range(count):
        if i % 2 == 0:
            x = first()
            y = second()
        else:
            y = second()
            x = first()
        a.append(x)
        b.append(y)
        ratios.append(x / y)
    return statistics.median(a), statistics.median(b), statistics.median(ratios)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-rel", help="build directory with dormcut")
    parser.add_argument("--users", type=int, default=32767)
    parser.add_argument("--pairs", type=int, default=9)
    parser.add_argument("--log-mb", type=int, default=100,
                        help="about how many MB of nights the log of rows 8 and 9 holds")
    parser.add_argument("--smoke", action="store_true",
                        help="only prove that every comparison runs (exit 0 whatever the ratios)")
    args = parser.parse_args()

    dormcut = os.path.abspath(os.path.join(args.build, "dormcut"))
    undo = os.path.abspath(os.path.join(args.build, "dormcut-undo"))
    mkhost = os.path.abspath(os.path.join(args.build, "tools", "dormcut-mkhost"))
    work = tempfile.mkdtemp(prefix="dormcut-bench-")
    try:
        kept = os.path.join(work, "kept")
        make_host(mkhost, kept, args.users, 0)
        keptDat, keptIdx = data_files(kept)
        # The host whose users are all inactive is purged by every run: its data files are put
        # back from a pristine copy before each run, untimed (its tarnwick.dat names its own data
        # directory, so the host itself cannot be copied elsewhere).
        gone = os.path.join(work, "gone")
        make_host(mkhost, gone, args.users, 1)
        goneDat, goneIdx = data_files(gone)
        pristine = os.path.join(work, "pristine")
        os.mkdir(pristine)
        for name in (goneDat, goneIdx):
            shutil.copyfile(name, os.path.join(pristine, os.path.basename(name)))
        small = os.path.join(work, "small")
        make_host(mkhost, small, 100, 0)
        thousand = os.path.join(work, "thousand")
        make_host(mkhost, thousand, 1000, 0)

        rows = []
        log = open(os.path.join(work, "out.log"), "wb")

        def scan_kept():
            log.seek(0)
            log.truncate()
            return timed([dormcut, kept, "90"], stdout=log)

        def cat_both():
            return timed(["cat", keptDat, keptIdx])

        t1 = pairs(args.pairs, scan_kept, cat_both)
        # The large user base is held to the tighter targets: there the fixed costs of a run
        # (start-up, the title screen) are nothing beside the scan itself.
        large = args.users >= 200000
        rows.append(("1 scan, nothing deleted, to a file", "cat users.dat users.idx", t1,
                     1.15 if large else 2.0))

        # The same with the brake of the nightly job: its walk that decides finds nobody to
        # delete, and the run ends there.
        def scan_kept_braked():
            log.seek(0)
            log.truncate()
            return timed([dormcut, "--max-delete", "10%", kept, "90"], stdout=log)

        t1b = pairs(args.pairs, scan_kept_braked, cat_both)
        rows.append(("1b the same, --max-delete 10%", "cat users.dat users.idx", t1b,
                     1.15 if large else 2.0))

        # The purge log beside them is kept from one run to the next, as on a board: each run
        # starts on the night after a purge of every user (the first after the untimed purge
        # below) and appends its own lines.
        def refresh():
            for name in (goneDat, goneIdx):
                shutil.copyfile(os.path.join(pristine, os.path.basename(name)), name)

        refresh()
        subprocess.run([dormcut, gone, "90"], stdout=subprocess.DEVNULL, check=True)

        def scan_gone():
            log.seek(0)
            log.truncate()
            return timed([dormcut, gone, "90"], stdout=log, before=refresh)

        def rewrite_both():
            refresh()
            start = time.perf_counter()
            for name, size in ((goneDat, 1294), (goneIdx, 75)):
                subprocess.run(["dd", "if=" + name, "of=" + name, "bs=%d" % size,
                                "conv=notrunc,fdatasync", "status=none"], check=True)
            return time.perf_counter() - start

        # The durable floor, on the disk the hosts are on (the hosts and their pristine copies
        # are all under the one work directory): both files rewritten in place one record a
        # write, each put on the disk (fdatasync) before dd ends; the floor is the two dd runs
        # together. Users in a row are locked and read again as one stretch a file; each
        # deletion asks both files' lengths and writes its status word and its deletion flag:
        # four system calls a pair, where the floor makes four. The batch's lines (at most 256
        # pairs, or 20 ms) go to the purge log in one write, synced once, before its pairs'
        # fields; the batch's locks are let go of with one call a file; both record files are
        # synced once at the end.
        t2 = pairs(args.pairs, scan_gone, rewrite_both)
        rows.append(("2 scan, every user deleted, the log kept",
                     "dd rewrite, one record a write, synced", t2, 2.0))

        # The same with a brake that lets every user go: its walk that decides first, then the
        # purge.
        def scan_gone_braked():
            log.seek(0)
            log.truncate()
            return timed([dormcut, "--max-delete", "100%", gone, "90"], stdout=log,
                         before=refresh)

        t2b = pairs(args.pairs, scan_gone_braked, rewrite_both)
        rows.append(("2b the same, --max-delete 100%", "dd rewrite, one record a write, synced",
                     t2b, 2.0))

        smallBytes = run_on_pty([dormcut, small, "90"])[1]
        ptyBytes = []

        def scan_pty():
            seconds, received = run_on_pty([dormcut, kept, "90"])
            ptyBytes.append(received)
            return seconds

        t3 = pairs(args.pairs, scan_pty, scan_kept)
        rows.append(("3 scan on a drained terminal", "the same scan to a file", t3,
                     1.05 if large else 1.2))
        bytesRatio = statistics.median(ptyBytes) / smallBytes

        # The profile judges each user at eight day counts in the one pass of the preview.
        report = os.path.abspath(os.path.join(args.build, "dormcut-report"))

        def profile():
            log.seek(0)
            log.truncate()
            return timed([report, "--profile", kept], stdout=log)

        def preview():
            log.seek(0)
            log.truncate()
            return timed([report, kept, "90"], stdout=log)

        t5 = pairs(args.pairs, profile, preview)
        rows.append(("6 dormcut-report --profile", "dormcut-report PATH 90", t5, 1.25))

        # The night after a purge of every user, the log kept: its last line is read, no more.
        night, nightPeaks = night_after_rows(dormcut, report, undo, gone, goneDat, goneIdx,
                                             pristine, args.pairs)
        rows.append(("7 the night after a purge of every user, the log kept",
                     "the same night, --no-log", night, 1.25 if large else 1.5))
        listing, dry, manyPeaks = many_runs_rows(undo, mkhost, os.path.join(work, "nights"),
                                                 args.pairs, 2 if args.smoke else args.log_mb)
        rows.append(("8 dormcut-undo --list of a log of many nights", "cat of the log", listing,
                     25))
        rows.append(("9 dormcut-undo --dry-run, the same log", "cat of the log", dry, 25))
        sparse = sparse_log_peaks(dormcut, report, undo, mkhost, os.path.join(work, "sparse"))

        rssBig = statistics.median(peak_rss_kib([dormcut, kept, "90"]) for _ in range(7))
        rssSmall = statistics.median(peak_rss_kib([dormcut, thousand, "90"]) for _ in range(7))

        # The undo keeps the lines of the run it takes back, not those of the whole log.
        undoUsers = args.users if args.smoke else 50000
        undoLong = undo_peak_rss_kib(dormcut, undo, mkhost, os.path.join(work, "undo-long"),
                                     undoUsers, 10)
        undoAlone = undo_peak_rss_kib(dormcut, undo, mkhost, os.path.join(work, "undo-alone"),
                                      undoUsers, 1)

        print("dormcut benchmark: %d users, %d pairs, %d cores" %
              (args.users, args.pairs, len(os.sched_getaffinity(0))))
        print()
        print("| comparison | against | dormcut (s) | floor (s) | ratio | target | met |")
        print("|---|---|---:|---:|---:|---:|---|")
        for what, against, (a, b, ratio), target in rows:
            print("| %s | %s | %.4f | %.4f | %.2f | %g | %s |" %
                  (what, against, a, b, ratio, target, "yes" if ratio <= target else "NO"))
        print("| 3 bytes to the terminal | a 100-user run | %d | %d | %.2f | 2.00 | %s |" %
              (statistics.median(ptyBytes), smallBytes, bytesRatio,
               "yes" if bytesRatio <= 2.0 else "NO"))
        memRatio = rssBig / rssSmall
        print("| 4 peak resident memory (KiB) | a 1,000-user run | %d | %d | %.2f | 1.10 | %s |" %
              (rssBig, rssSmall, memRatio,
               "yes" if memRatio <= 1.1 and rssBig < 8 * 1024 else "NO"))
        undoRatio = undoLong[0] / undoAlone[0]
        undoMet = undoLong[0] <= 32 * 1024
        print("| 5 undo's peak resident memory (KiB), the last of 10 purges | the only purge | "
              "%d | %d | %.2f | 32 MiB | %s |" %
              (undoLong[0], undoAlone[0], undoRatio, "yes" if undoMet else "NO"))
        print()
        print("| peak resident memory | KiB | target | met |")
        print("|---|---:|---:|---|")
        memoryMet = True
        for what, kib in list(nightPeaks.items()) + list(manyPeaks.items()):
            target = 32 * 1024 if what.startswith("dormcut-undo of") else 8 * 1024
            memoryMet = memoryMet and kib < target
            print("| %s | %d | %d MiB | %s |" % (what, kib, target // 1024,
                                                  "yes" if kib < target else "NO"))
        for program, (kib, status) in sparse.items():
            # The preview lists the user base without the log: it has no line of it to read.
            wanted = 0 if program == "dormcut-report" else 1
            ok = kib < 8 * 1024 and status == wanted
            memoryMet = memoryMet and ok
            print("| %s, a sparse 1 GiB log with no line feed (exit %d) | %d | 8 MiB, exit %d | %s |"
                  % (program, status, kib, wanted, "yes" if ok else "NO"))
        print()
        print("peak at %d users: %.2f MiB (target: under 8 MiB)" % (args.users, rssBig / 1024))
        print("undo of the last of 10 purges of %d users (a log of %.1f MB): %.2f MiB in %.3f s; "
              "of the only one (%.1f MB): %.2f MiB in %.3f s (target: at most 32 MiB)" %
              (undoUsers, undoLong[2] / 1e6, undoLong[0] / 1024, undoLong[1],
               undoAlone[2] / 1e6, undoAlone[0] / 1024, undoAlone[1]))
        met = all(r[2][2] <= r[3] for r in rows) and bytesRatio <= 2.0 and memRatio <= 1.1 \
            and rssBig < 8 * 1024 and undoMet and memoryMet
        return 0 if met or args.smoke else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
