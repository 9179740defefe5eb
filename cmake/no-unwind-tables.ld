/* Added to the linker's own script: the unwind tables of the MinGW start-up
   objects are left out of the image. The programs are built without
   exceptions and link no unwinder, so nothing ever reads them: the start-up
   code hands them to an unwinder only when one is linked or its DLL already
   loaded, and that unwinder ignores a missing table (address 0). They were
   2.4 KB, a section of their own. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) *(.eh_frame$*) }
}
INSERT AFTER .text;
