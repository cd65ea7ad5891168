/* The door's code segment: the stubs that call the C library (.plt), and the
   .init and .fini that start-up and exit run, placed before .text, beside
   the start-up path that scripts/function-order.txt puts at its head, rather
   than at the far end of the segment. */
SECTIONS {
  .init : { KEEP(*(SORT_NONE(.init))) }
  .plt : { *(.plt) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
} INSERT BEFORE .text;
