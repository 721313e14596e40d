#!/usr/bin/env python3
"""Fits the bundled List example as a Slurm job array on a one-node cluster of its own and compares the
merged tables with one run on the whole list.

The test starts munged, slurmctld and slurmd itself, with a key, a configuration, state and ports of its
own in a temporary folder, so that two copies of it run side by side; it stops them whatever happens.
Exit status 77 (a skip) with the reason where the daemons are missing or cannot start.

    slurm_array_test.py KESTOR_BINARY SOURCE_DIR
"""

import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kestor_array_support import compare_with_whole_run, whole_run  # noqa: E402


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


def end_with_parent():
    """In the daemon before exec: killed when the test ends, even when the test itself is killed."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def free_ports(count):
    sockets = []
    for _ in range(count):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        sockets.append(s)
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


class Cluster:
    """munged, slurmctld and slurmd of one test, each in a process group of its own."""

    def __init__(self, root):
        self.root = root
        self.daemons = []
        self.env = dict(os.environ, SLURM_CONF=os.path.join(root, "slurm.conf"))
        self.node = socket.gethostname().split(".")[0]

    def path(self, *names):
        return os.path.join(self.root, *names)

    def configure(self):
        os.makedirs(self.path("state"))
        os.makedirs(self.path("spool"))
        with open(self.path("munge.key"), "wb") as f:
            f.write(os.urandom(1024))
        os.chmod(self.path("munge.key"), 0o400)
        ctld_port, slurmd_port = free_ports(2)
        cpus = 2
        conf = f"""ClusterName=kestortest
SlurmctldHost={self.node}(127.0.0.1)
SlurmctldPort={ctld_port}
SlurmdPort={slurmd_port}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={self.path("munge.socket")}
StateSaveLocation={self.path("state")}
SlurmdSpoolDir={self.path("spool")}
SlurmctldPidFile={self.path("slurmctld.pid")}
SlurmdPidFile={self.path("slurmd.pid")}
SlurmctldLogFile={self.path("slurmctld.log")}
SlurmdLogFile={self.path("slurmd.log")}
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MailProg=/bin/true
PlugStackConfig={self.path("plugstack.conf")}
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
MinJobAge=300
NodeName={self.node} NodeAddr=127.0.0.1 CPUs={cpus} State=UNKNOWN
PartitionName=test Nodes={self.node} Default=YES MaxTime=INFINITE State=UP
"""
        with open(self.path("slurm.conf"), "w") as f:
            f.write(conf)
        open(self.path("plugstack.conf"), "w").close()

    def start(self, name, command):
        log = open(self.path(f"{name}.out"), "wb")
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=self.env,
                                   start_new_session=True, preexec_fn=end_with_parent)
        self.daemons.append((name, process))
        return process

    def check_running(self):
        for name, process in self.daemons:
            if process.poll() is not None:
                skip(f"{name} ended at once (status {process.returncode}): {self.tail(name)}")

    def tail(self, name):
        text = ""
        for suffix in (".out", ".log"):
            try:
                with open(self.path(name + suffix), errors="replace") as f:
                    text += f.read()
            except OSError:
                pass
        return " | ".join(text.strip().splitlines()[-4:])

    def boot(self):
        self.start("munged", ["munged", "--foreground", "--force", f"--key-file={self.path('munge.key')}",
                              f"--socket={self.path('munge.socket')}", f"--pid-file={self.path('munged.pid')}",
                              f"--log-file={self.path('munged.log')}", f"--seed-file={self.path('munged.seed')}"])
        self.wait_for(lambda: os.path.exists(self.path("munge.socket")), 10, "munged's socket")
        self.start("slurmctld", ["slurmctld", "-D", "-i", "-f", self.path("slurm.conf")])
        self.start("slurmd", ["slurmd", "-D", "-f", self.path("slurm.conf"), "-N", self.node])
        self.wait_for(self.node_idle, 30, "the node to become idle")

    def node_idle(self):
        self.check_running()
        state = subprocess.run(["sinfo", "-h", "-n", self.node, "-o", "%t"], capture_output=True, text=True,
                               env=self.env)
        return state.returncode == 0 and state.stdout.strip() in ("idle", "mix")

    def wait_for(self, ready, seconds, what):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if ready():
                return
            time.sleep(0.2)
        self.check_running()
        skip(f"timed out waiting for {what}: {self.tail('slurmctld')} / {self.tail('slurmd')}")

    def stop(self):
        for name, process in reversed(self.daemons):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for name, process in reversed(self.daemons):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()


def queued(cluster, jobs):
    """The jobs' lines in the queue; empty once they have all ended."""
    return subprocess.run(["squeue", "-h", "-j", ",".join(jobs)], capture_output=True, text=True,
                          env=cluster.env).stdout.strip()


def main():
    kestor, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for program in ("munged", "slurmctld", "slurmd", "sbatch", "sinfo", "scancel"):
        if shutil.which(program) is None and not os.path.exists(f"/usr/sbin/{program}"):
            skip(f"{program} is not installed (Debian packages slurm-wlm and munge)")
    os.environ["PATH"] = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
    if os.geteuid() != 0:
        skip("a cluster of its own needs root (slurmd runs jobs as their users)")
    tool = os.path.join(source, "tools", "kestor_array.py")
    # A test stopped by SIGTERM (a ctest timeout) still stops its daemons and removes its folder.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    root = tempfile.mkdtemp(prefix="kestor-slurm-")
    os.chmod(root, 0o755)
    cluster = Cluster(root)
    jobs = []
    try:
        cluster.configure()
        cluster.boot()
        example = os.path.join(source, "examples", "list")
        whole = whole_run(kestor, example, root, fit_number=7)
        out = os.path.join(root, "map")
        subprocess.run([sys.executable, tool, "split", "-C", example, "-f", "7", "3", out], check=True)
        submitted = subprocess.run([sys.executable, tool, "submit", "--kestor", kestor, "--merge", out],
                                   capture_output=True, text=True, env=cluster.env)
        if submitted.returncode != 0:
            print(f"FAIL: submit: {submitted.stdout} {submitted.stderr}")
            return 1
        # "array job 1: 3 shares" then "merge job 2: after the array job"
        jobs = [line.split()[2].rstrip(":") for line in submitted.stdout.splitlines()]
        merge_logs = []
        end = time.monotonic() + 60
        while not merge_logs or queued(cluster, jobs):
            if time.monotonic() > end:
                print(f"FAIL: the jobs {jobs} did not end within 60 s; queue: {queued(cluster, jobs)} "
                      f"{cluster.tail('slurmctld')} / {cluster.tail('slurmd')}")
                return 1
            cluster.check_running()
            time.sleep(0.2)
            merge_logs = [e for e in os.listdir(out) if e.startswith("slurm-merge-")]
        logs = [f"slurm-{jobs[0]}_{k}.out" for k in range(3)] + [f"slurm-merge-{jobs[1]}.out"]
        missing = [log for log in logs if not os.path.exists(os.path.join(out, log))]
        if missing:
            print(f"FAIL: the jobs ended without Slurm's output files {missing}")
            return 1
        with open(os.path.join(out, logs[-1])) as f:
            merge_log = f.read()
        if "3 members of 3 shares merged" not in merge_log:
            print(f"FAIL: the merge job says: {merge_log}")
            return 1
        problems = compare_with_whole_run(out, whole)
        if problems:
            print("FAIL: " + "; ".join(problems))
            return 1
        print(f"array job {jobs[0]}: 3 shares fitted by Slurm, merged by job {jobs[1]}: the tables equal one run's")
        return 0
    finally:
        if jobs:
            subprocess.run(["scancel", *jobs], env=cluster.env, capture_output=True)
        cluster.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
