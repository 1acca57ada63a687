// The German layout in code page 437, indexed by make code; 0 where a key has no character.
#include "machine/kbd_controller.h"

// Serves when neither AltGr, shift nor caps lock picks another table, also for prefixed codes.
// With num lock off the keypad lands here too: 74 and 78 still give '-' and '+', while 72 gives 0
// and is told by its make code alone.
const unsigned char Kbd_Controller::plain_table[table_size] = {
    0,   0,   '1', '2',  '3',  '4', '5', '6', '7',  '8', '9',  '0', 0xe1, '\'', 0x08, 0,   'q', 'w',
    'e', 'r', 't', 'z',  'u',  'i', 'o', 'p', 0x81, '+', 0x0a, 0,   'a',  's',  'd',  'f', 'g', 'h',
    'j', 'k', 'l', 0x94, 0x84, '^', 0,   '#', 'y',  'x', 'c',  'v', 'b',  'n',  'm',  ',', '.', '-',
    0,   '*', 0,   ' ',  0,    0,   0,   0,   0,    0,   0,    0,   0,    0,    0,    0,   0,   0,
    0,   0,   '-', 0,    0,    0,   '+', 0,   0,    0,   0,    0,   0,    0,    '<',  0,   0};

// Caps lock picks this table only for the codes in translate's letter_row: code 26 then gives
// 0x9a, but code 12 keeps 0xe1 from plain_table. Enter (28) and backspace (14) have no character
// here.
const unsigned char Kbd_Controller::shifted_table[table_size] = {
    0,   0,   '!', '"',  0x15, '$',  '%', '&',  '/',  '(', ')', '=', '?', '`', 0,   0,   'Q', 'W',
    'E', 'R', 'T', 'Z',  'U',  'I',  'O', 'P',  0x9a, '*', 0,   0,   'A', 'S', 'D', 'F', 'G', 'H',
    'J', 'K', 'L', 0x99, 0x8e, 0xf8, 0,   '\'', 'Y',  'X', 'C', 'V', 'B', 'N', 'M', ';', ':', '_',
    0,   0,   0,   ' ',  0,    0,    0,   0,    0,    0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,    0,    0,    0,   0,    0,    0,   0,   0,   0,   0,   '>', 0,   0};

// AltGr wins over shift and caps lock, and a 0 here is final: no other table is tried, so even
// space (57) has no character.
const unsigned char Kbd_Controller::altgr_table[table_size] = {
    0, 0, 0, 0xfd, 0,    0, 0, 0, '{', '[', ']', '}', '\\', 0, 0, 0, '@', 0,   0, 0, 0, 0, 0,
    0, 0, 0, 0,    '~',  0, 0, 0, 0,   0,   0,   0,   0,    0, 0, 0, 0,   0,   0, 0, 0, 0, 0,
    0, 0, 0, 0,    0xe6, 0, 0, 0, 0,   0,   0,   0,   0,    0, 0, 0, 0,   0,   0, 0, 0, 0, 0,
    0, 0, 0, 0,    0,    0, 0, 0, 0,   0,   0,   0,   0,    0, 0, 0, 0,   '|', 0, 0};

// Keypad codes 71..83 while num lock is on: the character and the make code of the
// main-keyboard key that carries it.
const unsigned char Kbd_Controller::keypad_ascii[13] = {'7', '8', '9', '-', '4', '5', '6',
                                                        '+', '1', '2', '3', '0', ','};
// Must stay in step with keypad_ascii: code 71 is index 0 and gives '7' with 8, and plain_table[8]
// is '7' as well.
const unsigned char Kbd_Controller::keypad_scancode[13] = {8,  9, 10, 53, 5,  6, 7,
                                                           27, 2, 3,  4,  11, 51};
