/* Added to the linker's own script for the reloadable modules
   (tessaly_reloadable_module in the top-level CMakeLists.txt): no unwind
   table of any input, the run-time libraries' included, goes into the
   module. Nothing in the module registers or reads one, and while a table
   names a function the linker keeps that function, used or not. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame) *(.eh_frame$*) }
}
INSERT BEFORE .text;
