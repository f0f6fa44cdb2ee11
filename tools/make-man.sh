#!/bin/sh
# Makes a program's manual page from its own help text, so the page says what
# the program says. In the hand-written page PAGE.1.in:
#   @VERSION@          the version
#   @SYNOPSIS@         the usage lines of PROGRAM --help
#   @HELP@             the rest of PROGRAM --help
#   @HELP ARGS...@     what PROGRAM ARGS... prints (a sub-command's help)
# Indented "NAME  text" lines (and unindented ones with that gap) become
# tagged paragraphs, a short line ending in a colon a subsection.
# Usage: tools/make-man.sh PROGRAM PAGE.1.in VERSION OUT.1
set -eu
[ $# -eq 4 ] || { echo "usage: make-man.sh PROGRAM PAGE.1.in VERSION OUT.1" >&2; exit 2; }
program="$1" template="$2" version="$3" out="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# render HELPFILE PART: the roff of a help text; PART "synopsis" gives the
# usage lines, "body" the rest.
render() {
  awk -v part="$2" -v name="$(basename "$program")" '
function esc(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  return s
}
function line(s,   c) { # a text line that roff must not take for a request
  c = substr(s, 1, 1)
  if (c == "." || c == "\047") s = "\\&" s
  return s
}
# Options and literal words bold, placeholders (FILE.DOR, <name>) italic.
function word(w,   lead, core, tail) {
  lead = w; sub(/[^[(].*$/, "", lead)
  core = substr(w, length(lead) + 1)
  tail = core; sub(/^.*[^]),;.]/, "", tail)
  core = substr(core, 1, length(core) - length(tail))
  if (core ~ /^-/ || core ~ /^[a-z][a-z0-9-]*$/) core = "\\fB" esc(core) "\\fR"
  else if (core ~ /^[A-Z<]/) core = "\\fI" esc(core) "\\fR"
  else core = esc(core)
  return "\\%" esc(lead) core esc(tail) # never hyphenated
}
function tag(s,   n, w, i, r) {
  n = split(s, w, / +/)
  r = ""
  for (i = 1; i <= n; i++) r = r (i > 1 ? " " : "") word(w[i])
  return line(r)
}
function flushItem() {
  if (!inItem) return
  out = out ".TP\n" tag(tagText) "\n"
  if (body != "") out = out line(body) "\n"
  inItem = 0; body = ""
}
{ sub(/\r$/, ""); h[++nl] = $0 }
END {
  i = 1
  synopsis = ""
  if (h[1] ~ /^[Uu]sage: /) {
    for (; i <= nl && (i == 1 || h[i] ~ ("^ +([^ ]*/)?" name "( |$)")); i++) {
      u = h[i]; sub(/^([Uu]sage:)? +/, "", u)
      sub(/^[^ ]*\//, "", u) # the program as it was called: its name only
      synopsis = synopsis (i > 1 ? ".br\n" : "") tag(u) "\n"
    }
  }
  if (part == "synopsis") { printf "%s", synopsis; exit }
  out = ""; inItem = 0; body = ""; para = 0
  for (; i <= nl; i++) {
    s = h[i]
    if (s ~ /^ *$/) { flushItem(); para = 1; continue }
    match(s, /^ */); ind = RLENGTH
    text = substr(s, ind + 1)
    gap = match(text, /  +/)
    if (ind == 0 && !(gap && substr(text, 1, RSTART - 1) !~ / /)) {
      if (inItem) para = 1 # prose after a list leaves the list indentation
      flushItem()
      if (s ~ /:$/ && length(s) <= 60) { out = out ".SS \"" esc(substr(s, 1, length(s) - 1)) "\"\n"; para = 0; continue }
      if (para && out != "") out = out ".PP\n"
      para = 0
      out = out line(esc(s)) "\n"
      continue
    }
    if (inItem && (ind >= descCol || (ind > itemIndent && !gap))) {
      if (body == "" && text ~ /^\[/) tagText = tagText " " text # the usage goes on
      else body = body (body == "" ? "" : " ") esc(text)
      continue
    }
    flushItem()
    para = 0
    if (gap) {
      tagText = substr(text, 1, RSTART - 1)
      body = esc(substr(text, RSTART + RLENGTH))
      descCol = ind + RSTART + RLENGTH - 1
    } else {
      tagText = text
      body = ""
      descCol = ind + 1
    }
    inItem = 1; itemIndent = ind
  }
  flushItem()
  printf "%s", out
}' "$1"
}

"$program" --help >"$work/help"
[ -s "$work/help" ] || { echo "make-man.sh: $program --help printed nothing" >&2; exit 1; }
n=0
while IFS= read -r l; do
  case "$l" in
  @SYNOPSIS@) render "$work/help" synopsis ;;
  @HELP@) render "$work/help" body ;;
  @HELP\ *@)
    n=$((n + 1))
    args="${l#@HELP }"
    # shellcheck disable=SC2086 # the arguments are words of the page
    "$program" ${args%@} >"$work/sub$n"
    render "$work/sub$n" body
    ;;
  *) printf '%s\n' "$l" ;;
  esac
done <"$template" >"$work/page"
sed "s/@VERSION@/$version/g" "$work/page" >"$out"
