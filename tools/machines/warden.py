"""Started by tidy.keep_tidy(): waits for the process that started it to end, however
it ends, then ends the processes that carry its mark and removes the folders it was told
of. Its input brings lines "+folder" and "-folder" for folders made and removed, and ends
when that process has gone."""
import os
import sys

from tools.machines.tidy import end_marked, remove_dir


def main():
    if os.fork():
        os._exit(0)  # out of the tree of processes that a time-out kills
    mark = sys.argv[1]
    folders = set()
    for line in sys.stdin:
        path = line[1:].rstrip("\n")
        (folders.add if line[0] == "+" else folders.discard)(path)
    end_marked(mark)
    for path in folders:
        remove_dir(path)


if __name__ == "__main__":
    main()
