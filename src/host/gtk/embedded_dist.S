/* The built page, compiled into a GResource bundle, carried in the binary. */
    .section .rodata
    .balign 16
    .global zudoze_dist_gresource
    .global zudoze_dist_gresource_end
zudoze_dist_gresource:
    .incbin ZUDOZE_DIST_GRESOURCE
zudoze_dist_gresource_end:
    .byte 0
    .section .note.GNU-stack,"",@progbits
