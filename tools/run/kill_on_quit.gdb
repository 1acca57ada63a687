# make debug: gdb started QEMU over a pipe, and quitting would detach and then wait for
# it to end; killing it first lets quit return at once. QEMU may close the pipe before
# it answers the kill, and an error in this hook would cancel the quit, so none escapes.
define hook-quit
  set confirm off
  python
try:
    gdb.execute("kill")
except gdb.error:
    pass
  end
end
