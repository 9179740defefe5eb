"""Stops one thread of a running program while its other threads go on,
as a drive that takes seconds per file would hold a worker.

Two ways, the first the machine allows:
- the cgroup v1 freezer (`/sys/fs/cgroup/freezer`), which takes single
  threads;
- ptrace, for machines with only the unified cgroup v2 hierarchy (an
  ordinary Debian 12), whose freezer takes whole processes only: a seized
  thread that is interrupted stops alone, and a detach lets it go on.
"""
import ctypes
import os
import signal

FREEZER = "/sys/fs/cgroup/freezer"

PTRACE_DETACH = 17
PTRACE_SEIZE = 0x4206
PTRACE_INTERRUPT = 0x4207
WALL = 0x40000000  # __WALL: wait for threads that are not children too
EVENT_STOP = 128   # PTRACE_EVENT_STOP, in the status' bits 16 and up


class Unavailable(Exception):
    pass


class FreezerHold:
    def __init__(self):
        self.group = os.path.join(FREEZER, "velmora-hold-%d" % os.getpid())
        try:
            os.mkdir(self.group)
        except OSError as error:
            raise Unavailable("no freezer control group (%s)" % error)

    def stop(self, tid):
        with open(os.path.join(self.group, "tasks"), "w") as f:
            f.write(str(tid))
        self._state("FROZEN")

    def go_on(self):
        self._state("THAWED")

    def close(self):
        self.go_on()
        with open(os.path.join(self.group, "tasks")) as f:
            tasks = f.read().split()
        for task in tasks:
            try:
                with open(os.path.join(FREEZER, "tasks"), "w") as f:
                    f.write(task)
            except OSError:
                pass
        os.rmdir(self.group)

    def _state(self, state):
        with open(os.path.join(self.group, "freezer.state"), "w") as f:
            f.write(state)


class PtraceHold:
    def __init__(self):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.ptrace.restype = ctypes.c_long
        self.libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_int, ctypes.c_void_p,
                                     ctypes.c_void_p]
        self.tid = None
        self.signal = 0

    def _ptrace(self, request, tid, data=0):
        if self.libc.ptrace(request, tid, None, ctypes.c_void_p(data)) == -1:
            error = ctypes.get_errno()
            raise OSError(error, "ptrace(%d, %d): %s" % (request, tid, os.strerror(error)))

    def stop(self, tid):
        self._ptrace(PTRACE_SEIZE, tid)
        self.tid = tid
        self._ptrace(PTRACE_INTERRUPT, tid)
        _, status = os.waitpid(tid, WALL)
        # A signal that reached the thread first stops it as well; it is
        # handed back when the thread goes on, so the program never loses
        # one (Wine suspends threads with signals).
        if os.WIFSTOPPED(status) and status >> 16 != EVENT_STOP:
            stop_signal = os.WSTOPSIG(status)
            self.signal = 0 if stop_signal == signal.SIGTRAP else stop_signal

    def go_on(self):
        if self.tid is not None:
            tid, self.tid = self.tid, None
            try:
                self._ptrace(PTRACE_DETACH, tid, self.signal)
            except OSError:
                pass  # the thread (or its program) has ended
            self.signal = 0

    def close(self):
        self.go_on()


def hold():
    """A hold the machine allows; Unavailable (with the reason) if none."""
    try:
        return FreezerHold()
    except Unavailable as freezer_missing:
        if not hasattr(ctypes.CDLL(None), "ptrace"):
            raise Unavailable("%s, and no ptrace" % freezer_missing)
        return PtraceHold()
