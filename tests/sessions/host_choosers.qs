# Modal choosers: the header row comes from row 0, columns show their widths and kinds, a
# pick is 1-based and a chooser with nothing queued is cancelled (0).
plugin qhost_test_plugin
open sample/dispatch_demo.elf
answer pick 2
idc test_chooser 3
answer cancel
answer pick 1
idc test_chooser 1
idc test_chooser 0
