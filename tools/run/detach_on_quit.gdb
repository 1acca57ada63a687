# make gdb: quitting detaches and the machine runs on in the other terminal; there is
# nothing to confirm.
define hook-quit
  set confirm off
end
