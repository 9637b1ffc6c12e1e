# Between two commands the host is idle and works off the analysis queue, as IDA does: a call
# the plug-in points elsewhere (and queues for reanalysis) shows its new cross-reference in
# the next command, and loses it again when the plug-in resets it.
plugin qhost_test_plugin
open sample/dispatch_demo.elf
xrefs _ZN3one2f1Ev
idc alt_call 0x8049080 0x8049250
xrefs _ZN3one2f1Ev
idc alt_call 0x8049080 0
xrefs _ZN3one2f1Ev
