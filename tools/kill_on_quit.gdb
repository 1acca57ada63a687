# make debug: gdb started QEMU over a pipe, and quitting would detach and then wait for
# it to end; killing it first lets quit return at once.
define hook-quit
  set confirm off
  kill
end
