# Every prompt of the host, first with nothing queued (each one is cancelled and says so),
# then answered; asktext cuts an answer longer than its buffer.
plugin qhost_test_plugin
open sample/dispatch_demo.elf
idc test_prompts 1
answer "hello world"
answer yes
answer addr 0x2000
answer "abcdefghijk"
answer "notes.txt"
answer form 3 0 17
idc test_prompts 2
# cancel fits every dialog; an address prompt also takes a name
answer cancel
answer no
answer addr main
answer "short"
answer cancel
answer yes
idc test_prompts 3
