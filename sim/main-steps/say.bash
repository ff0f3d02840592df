# Sourced by the main job's steps: `say TEXT` writes one line of the step's
# summary. The main job (sim/main-job.sh) shows these lines and keeps all
# other output in the step's log; run by hand, a step says them on its
# standard output.
{ true >&3; } 2>/dev/null || exec 3>&1
say() { echo "$*" >&3; }
