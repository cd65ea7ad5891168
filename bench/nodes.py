"""A hundred nodes waiting at once: the processor share of all the doors
together over a wait at the continue prompt, and their memory. Prints
figures; asserts nothing.

    nodes.py DOOR [NODES] [SECONDS]
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import Door, config, door_sys, pump_all, cpu_seconds, proc_status_kib  # noqa: E402

PROMPT = b"] to continue..."


def rollup_kib(pid, *fields):
    """The sum of some kB figures of /proc/PID/smaps_rollup."""
    total = 0
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith(tuple(field + ":" for field in fields)):
                total += int(line.split()[1])
    return total


def private_kib(pid):
    """Memory of this process alone: its private pages."""
    return rollup_kib(pid, "Private_Clean", "Private_Dirty")


def memory_per_node(binary, nodes=100, prompt=PROMPT):
    """Starts `nodes` copies of a program, each on its own pseudo-terminal,
    waits until all show the prompt and returns their mean private memory
    and mean Pss (KiB); None if they did not all get there."""
    doors = []
    try:
        for node in range(nodes):
            doors.append(Door(binary, {"door.cfg": config(), "DOOR.SYS": door_sys(l15=str(101 + node % 100))}))
        if not pump_all(doors, lambda: all(prompt in door.caller for door in doors), 60):
            return None
        pids = [door.process.pid for door in doors]
        return (sum(private_kib(pid) for pid in pids) / nodes, sum(rollup_kib(pid, "Pss") for pid in pids) / nodes)
    finally:
        for door in doors:
            door.close()


def main():
    binary = os.path.abspath(sys.argv[1])
    nodes = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    doors = []
    try:
        started = time.monotonic()
        for node in range(nodes):
            doors.append(Door(binary, {"door.cfg": config(), "DOOR.SYS": door_sys(l15=str(101 + node % 100))}))
        if not pump_all(doors, lambda: all(PROMPT in door.caller for door in doors), 60):
            print("not every door reached the prompt")
            return
        print(f"{nodes} doors at the continue prompt {time.monotonic() - started:.2f} s after the first start")
        pids = [door.process.pid for door in doors]
        before = sum(cpu_seconds(pid) for pid in pids)
        time.sleep(seconds)
        used = sum(cpu_seconds(pid) for pid in pids) - before
        print(f"processor time of all {nodes} over {seconds:.0f} s of waiting: {used * 1000:.0f} ms "
              f"({used / seconds * 100:.2f}% of one core)")
        print(f"memory: peak (VmHWM) {sum(proc_status_kib(pid, 'VmHWM') for pid in pids) / 1024:.1f} MiB summed, "
              f"private pages {sum(private_kib(pid) for pid in pids) / 1024:.1f} MiB "
              f"({sum(private_kib(pid) for pid in pids) / nodes:.0f} KiB a door; shared pages counted once by the system)")
        for door in doors:
            door.type(b"\r")
        pump_all(doors, lambda: all(door.process.poll() is not None for door in doors), 30)
        statuses = [door.process.returncode for door in doors]
        right = sum(status == 101 + node % 100 for node, status in enumerate(statuses))
        print(f"after every caller answered: {right} of {nodes} exit statuses right")
    finally:
        for door in doors:
            door.close()


if __name__ == "__main__":
    main()
