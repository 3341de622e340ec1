# Field texts for the converter's buttons: a switch byte (bit 0: the program
# cannot start), then Edit1 ... Edit9 separated by NUL bytes. Plain names,
# and the strings quoting gets wrong most easily: quotes, trailing and
# doubled backslashes, blanks, tabs, line breaks, empty fields, shell
# operators and non-ASCII UTF-8.
seed() { local name=$1; shift; printf "$@" > "$OUT/$name"; }
seed plain '\0iso\0bin\0game.iso\0game.cbn\0009\0game.rar\0game.iso\0game.zip\0sf2.zip'
seed cannot-start '\1iso\0bin\0game.iso\0game.cbn\0009\0game.rar\0game.iso\0game.zip\0sf2.zip'
seed initial-texts '\0'
seed empty-fields '\0\0\0\0\0\0\0\0\0'
seed blanks '\0i so\0b in\0my game.iso\0out dir\\g.cbn\0009 -x\0 \0\t\0a  b\0 lead'
seed quotes '\0iso"\0"\0a.iso" & del *.* & "\0"quoted"\0""\0q"q" q\0\\"\0x"\0"'
seed backslashes '\0a\\b\0\\\0C:\\my dir\\\0end\\\0a\\\\\0\\\\\\"\0dir\\ \0\\\\ "\0a \\\\'
seed line-breaks '\0iso\nbin\0bin\r\0a\nb.iso\0c\r\nd.cbn\0\v\0\n\0x\fy\0a\n\0\r'
seed shell '\0%%PATH%%\0^x\0a|b.iso\0x>y.cbn\0(9)\0&.rar\0!x!.iso\0`a`\0$(b)'
seed utf8 '\0\303\251t\303\251\0\344\270\255\0caf\303\251 b.iso\0\360\237\216\256.cbn\0\342\200\2079\0\302\240\0\316\261\316\262\0\355\240\200\0\377\376'
seed extensions '\0abcdefghijklmnop\0abcdefghijklmnopq\0.iso\0.cbn\09\0.zip\0\0.zip\0.zip'
