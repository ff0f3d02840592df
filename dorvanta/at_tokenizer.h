// Tokenizer for AT replies such as "+ZQCAPABILITY: 51,0,7". Every function
// works on a cursor (a text pointer passed by address) that it advances; the
// text is cut in place.
#pragma once

// Moves the cursor past the first ':'. Returns 0, or -1 and a NULL cursor
// when there is none.
int eng_tok_start(char** cur);

// Moves the cursor past the next newline. Returns 0, or -1 (cursor kept)
// when there is none.
int eng_tok_nextline(char** cur);

// eng_tok_nextint_base with base 10, signed.
int eng_tok_nextint(char** cur, int* out);

// Takes the next token and converts it with strtol (or strtoul when
// `uns`) in `base`. Returns 0, or -1 when the cursor is NULL, no token is
// left or it holds no digit.
int eng_tok_nextint_base(char** cur, int* out, int base, int uns);

// Skips white space, then takes either a quoted token (up to the closing
// '"', cursor moved past the next ',') or the text up to the next ','
// (cut there). A quote that never closes takes the rest of the text.
// Returns the token, or NULL when the cursor is NULL.
char* nextTok(char** cur);
