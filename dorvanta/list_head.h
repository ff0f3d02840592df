// Kernel-style circular doubly linked list.
#pragma once

#include <stddef.h>

struct list_head {
  struct list_head *next, *prev;
};

static inline void INIT_LIST_HEAD(struct list_head* h) {
  h->next = h;
  h->prev = h;
}

// Appends `n` at the end of the list `h`.
static inline void list_add_tail(struct list_head* n, struct list_head* h) {
  n->prev = h->prev;
  n->next = h;
  h->prev->next = n;
  h->prev = n;
}

static inline int list_empty(const struct list_head* h) {
  return h->next == h;
}

#define list_entry(ptr, type, member) \
  ((type*)((char*)(ptr)-offsetof(type, member)))

#define list_for_each(pos, head) \
  for (pos = (head)->next; pos != (head); pos = pos->next)
