// The sound card mixer calls the programs use: a card's controls found by
// name and set by value index. On the host a card is a file under the
// phone root (see host_mixer.cpp): the programs call these four functions
// with the same shapes on every build.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct mixer;
struct mixer_ctl;

// Opens sound card `card`; NULL when there is none.
struct mixer* mixer_open(unsigned int card);

// Closes a mixer (NULL is ignored); its controls go with it.
void mixer_close(struct mixer* mixer);

// The control called `name`, or NULL.
struct mixer_ctl* mixer_get_ctl_by_name(struct mixer* mixer, const char* name);

// Sets value `id` of the control to `value`; 0, or a negative errno.
int mixer_ctl_set_value(struct mixer_ctl* ctl, unsigned int id, int value);

#ifdef __cplusplus
}
#endif
