// Tokenizer for AT replies.
#include "at_tokenizer.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

// "+ZQCAPABILITY: 51,0,7" leaves the cursor at " 51,0,7". After a failure the cursor is NULL,
// which makes the later calls on it fail too.
int eng_tok_start(char** cur) {
  if (cur == NULL || *cur == NULL) return -1;
  char* colon = strchr(*cur, ':');
  if (colon == NULL) {
    *cur = NULL;
    return -1;
  }
  *cur = colon + 1;
  return 0;
}

int eng_tok_nextline(char** cur) {
  if (cur == NULL || *cur == NULL) return -1;
  char* nl = strchr(*cur, '\n');
  if (nl == NULL) return -1;
  *cur = nl + 1;
  return 0;
}

char* nextTok(char** cur) {
  if (cur == NULL || *cur == NULL) return NULL;
  char* p = *cur;
  while (*p != '\0' && isspace((unsigned char)*p)) p++;
  char* tok;
  // The search for the comma starts behind the closing quote, so commas inside the quotes stay in
  // the token: "a,b",5 gives a,b and leaves 5.
  if (*p == '"') {
    tok = ++p;
    char* close = strchr(p, '"');
    if (close == NULL) {
      *cur = p + strlen(p);
      return tok;
    }
    *close = '\0';
    char* comma = strchr(close + 1, ',');
    *cur = comma != NULL ? comma + 1 : close + 1 + strlen(close + 1);
    return tok;
  }
  tok = p;
  char* comma = strchr(p, ',');
  if (comma != NULL) {
    *comma = '\0';
    *cur = comma + 1;
  } else {
    *cur = p + strlen(p);
  }
  // At the end of the text this is an empty string, not NULL.
  return tok;
}

// The token is consumed even when the conversion fails; `out` is then left unchanged.
int eng_tok_nextint_base(char** cur, int* out, int base, int uns) {
  if (cur == NULL || *cur == NULL || out == NULL) return -1;
  char* tok = nextTok(cur);
  if (tok == NULL || *tok == '\0') return -1;
  char* end = NULL;
  // Unsigned in base 16, FFFFFFFF is stored as -1, the same 32 bits.
  int value =
      uns ? (int)strtoul(tok, &end, base) : (int)strtol(tok, &end, base);
  if (end == tok) return -1;
  *out = value;
  return 0;
}

int eng_tok_nextint(char** cur, int* out) {
  return eng_tok_nextint_base(cur, out, 10, 0);
}
