#!/bin/sh
# Pictures of the newsreader's windows: builds a demo data root with
# vantor-cli (an account, a few groups, threads and articles with
# attachments, stored offline with "article import"), starts vantor2 under
# Xvfb in a few states and saves one PNG per state.
#   scripts/screenshots.sh [--build-dir DIR] [--out DIR] [--keep-data]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)

build=""; out="$top/screenshots"; keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) shift; build=$1 ;;
    --out) shift; out=$1 ;;
    --keep-data) keep=1 ;;
    *) echo "screenshots.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "$build" ]; then
  for d in "$top/build" "$top/build-asan"; do
    [ -x "$d/bin/vantor2" ] && { build=$d; break; }
  done
fi
[ -n "$build" ] && [ -x "$build/bin/vantor2" ] || { echo "screenshots.sh: no built vantor2 (use --build-dir)" >&2; exit 1; }
for tool in xvfb-run import; do
  command -v $tool >/dev/null 2>&1 || { echo "screenshots.sh: $tool missing (scripts/setup.sh --peers installs it)" >&2; exit 1; }
done

cli="$build/bin/vantor-cli"
app="$build/bin/vantor2"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
data=$(mktemp -d)
work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  [ $keep -eq 1 ] && echo "demo data root kept in $data" >&2 || rm -rf "$data"
}
trap cleanup EXIT
mkdir -p "$out"

run_cli() { "$cli" --data "$data" "$@" >/dev/null; }

host=news.example.invalid
run_cli init
run_cli identity add Reader --display "Demo Reader" --email reader@example.invalid --default
run_cli account add $host --name "Example News"
for g in alt.test comp.lang.c++ rec.photo.misc; do run_cli group subscribe $host $g; done

# A thread of four articles in alt.test and a short one in comp.lang.c++.
# A date some days back: a new group drops headers older than 30 days when
# it loads, so fixed dates would empty the demo groups in time.
day() { LC_ALL=C date -u -R -d "$1 days ago $2"; }
article() { # file group id subject from references date body
  {
    printf 'Path: demo\nNewsgroups: %s\nMessage-ID: <%s@example.invalid>\nSubject: %s\nFrom: %s\n' "$2" "$3" "$4" "$5"
    [ -n "$6" ] && printf 'References: %s\n' "$6"
    printf 'Date: %s\nContent-Type: text/plain; charset=utf-8\n\n%s\n' "$7" "$8"
  } > "$work/$1"
}
article a1 alt.test t1 "Welcome to the test group" "Ann Example <ann@example.invalid>" "" \
  "$(day 3 09:00)" "Hello all,

this group is for trying out newsreaders. Post freely.

-- 
Ann"
article a2 alt.test t2 "Re: Welcome to the test group" "Bob Sample <bob@example.invalid>" "<t1@example.invalid>" \
  "$(day 3 10:15)" "Ann Example wrote:
> this group is for trying out newsreaders. Post freely.

Thanks, testing the threading here."
article a3 alt.test t3 "Re: Welcome to the test group" "Cleo Demo <cleo@example.invalid>" "<t1@example.invalid> <t2@example.invalid>" \
  "$(day 3 11:30)" "Bob Sample wrote:
> Thanks, testing the threading here.

It threads nicely in mine."
article a4 alt.test t4 "Yet another test" "Dan Tester <dan@example.invalid>" "" \
  "$(day 2 08:45)" "Just a test, please ignore."
article c1 comp.lang.c++ c1 "Range-based for over a map" "Eve Coder <eve@example.invalid>" "" \
  "$(day 2 12:00)" "How do I get key and value in a range-based for?"
article c2 comp.lang.c++ c2 "Re: Range-based for over a map" "Finn Answer <finn@example.invalid>" "<c1@example.invalid>" \
  "$(day 2 12:30)" "for (const auto &[key, value] : map) { ... }"
run_cli article import $host alt.test "$work/a1" "$work/a2" "$work/a3" "$work/a4"
run_cli article import $host comp.lang.c++ "$work/c1" "$work/c2"
run_cli article import $host rec.photo.misc "$top/tests/data/articles/multipart-image-base64.txt" \
  "$top/tests/data/articles/yenc-post.txt"

# A reply waiting in the Outbox, for the local folder picture.
printf 'Newsgroups: alt.test\nSubject: Re: Yet another test\n\nThis one waits in the Outbox until it is sent.\n' > "$work/o1"
run_cli outbox add $host "$work/o1"

run_cli settings set ConfirmExit 0
run_cli settings set ShowTip 0
run_cli settings set FirstRun 0
run_cli settings set CheckDefault 0
# The toolbar layout a first run writes.
home=$(ls -d "$data"/*/ | head -n 1)
printf '\n[MainToolbar]\n0=13\n1=14\n2=22\n3=-1\n4=9\n5=8\n6=6\n7=-1\n8=4\n9=5\n10=3\n11=-1\n12=25\n' >> "$home/settings.ini"

# shot NAME SETTING=VALUE...: one run of the program in that state.
# shot NAME [SETTING=VALUE...] [-- xdotool command...]: one picture of the
# window, after the settings are stored and the xdotool steps (clicks and
# keys that open a group, a thread, a folder) have run.
shot() {
  name=$1; shift
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do run_cli settings set "${1%%=*}" "${1#*=}"; shift; done
  [ "${1:-}" = "--" ] && shift
  xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    app=$1; data=$2; png=$3; shift 3
    "$app" --data "$data" >/dev/null 2>&1 &
    pid=$!
    n=0
    while [ $n -lt 60 ] && ! xwininfo -root -tree 2>/dev/null | grep -q "Vantor 2"; do sleep 0.5; n=$((n + 1)); done
    sleep 2
    for step in "$@"; do xdotool $step; sleep 0.7; done
    import -window root "$png"
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
  ' shot "$app" "$data" "$out/$name.png" "$@"
  echo "$out/$name.png"
}

# The folder tree's rows from the top: Local Folders, its four folders,
# Servers, the account (its groups open with Right), My Threads, Found.
open_group="mousemove 60 85 click 1|key Down Down Down Down Down Down Right Down"
open_thread="mousemove 500 85 click 1|key Down Right Down"
IFS='|'
shot main-window MainFormLeft=0 MainFormTop=0 MainFormWidth=1280 MainFormHeight=800 -- $open_group
shot thread-preview -- $open_group $open_thread
shot local-folder -- "mousemove 80 122 click 1" "mousemove 400 83 click 1"
shot preview-right PreviewPosition=1 MessageTreeHeight=560 -- $open_group $open_thread
shot theme-sentimo Theme=4 PreviewPosition=0 MessageTreeHeight=-1 -- $open_group
shot theme-officexp Theme=2
# Windows beside the main one: a reply in the editor (the toolbar's second
# button), the viewer (a double-click on the downloaded reply) and the
# options (the Tools menu's third entry from the bottom).
shot editor-reply Theme=0 -- $open_group $open_thread "mousemove 62 40 click 1"
shot viewer -- $open_group $open_thread "mousemove 320 112 click --repeat 2 1"
shot options -- "mousemove 140 8 click 1" "key Up Up Up Return"
unset IFS
