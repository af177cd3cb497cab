#!/usr/bin/env bash
# The 32-bit Windows build, proved under Wine:
#   1. builds PS30Agent.dll, PSDAgent.dll, psd30.exe and the tests with the
#      MinGW-w64 cross compiler (the windows preset, in build/windows;
#      GoogleTest's own project built from the distribution's sources with it);
#   2. checks with objdump that each DLL is PE32, exports exactly the five entry
#      points and that the DLLs and the tool import only Windows system DLLs;
#   3. runs the tests under Wine in a fresh prefix inside the build directory;
#   4. compares `psd30.exe digest` under Wine over every fixture and corpus file
#      with the native tool's output and, through PS30Agent.dll, with the
#      corpus's expected.tsv; the same for PSDAgent.dll over the corpus against
#      the native PSDAgent and the corpus's expected-modern.tsv;
#   5. digests a generated 40000 x 40000 large document (4.8 GB of RGB, far
#      beyond the DLL's address space) through PSDAgent.dll under Wine and
#      through the native PSDAgent: the composite is delivered, the lines equal.
# Usage: scripts/windows-check.sh [CORPUS_DIR]   (default: ../shared/corpus beside the repository)
# Run scripts/windows-deps.sh first on a fresh machine. Exits non-zero on any difference.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$root/../shared/corpus}
build=$root/build/windows
native=$root/build/release
source "$root/scripts/lib/parallel-jobs.sh"
objdump=i686-w64-mingw32-objdump

fail() { echo "windows-check: $*" >&2; exit 1; }
step() { echo "== $*"; }

[ -f "$corpus/expected.tsv" ] && [ -f "$corpus/expected-modern.tsv" ] && [ -d "$corpus/files" ] ||
  fail "no corpus at $corpus (pass its path)"
corpus=$(cd "$corpus" && pwd)

# The sources as they stand: every file git does not ignore, by content. Files
# that change during the run (a merge checked out meanwhile) leave objects of two
# versions in the build, which fail as if the code did.
source_state() {
  git -C "$root" ls-files -z --cached --others --exclude-standard 2>/dev/null |
    (cd "$root" && xargs -0 sha256sum 2>/dev/null) | sha256sum || true
}
sources_at_start=$(source_state)

# ---- 1. builds -------------------------------------------------------------
step "native build in $native"
(cd "$root" && cmake --preset release >/dev/null &&
   cmake --build --preset release --target psd30 ps30agent psdagent ps30_large_document)

# A fresh Wine prefix inside the build directory, made before the build so that
# anything the build runs under Wine finds it; no prompts (no mono or gecko
# installers), no display.
mkdir -p "$build"
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
unset DISPLAY
step "fresh Wine prefix in $WINEPREFIX"
# A server left running on an earlier prefix of this name would outlive it.
if [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1 || true; fi
rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
wineserver -p  # one server for all the runs below, ended on exit
# A failure of a run whose sources changed under it says so: it may be the mix.
on_exit() {
  local status=$?
  wineserver -k >/dev/null 2>&1 || true
  if [ "$status" -ne 0 ] && [ "$(source_state)" != "$sources_at_start" ]; then
    echo "windows-check: the sources changed during the run; its build may mix two versions of them" >&2
  fi
}
trap on_exit EXIT
# Starts the prefix's own services now: a program that is the first to start
# them can hang at its exit.
wineboot -i >/dev/null 2>&1 || fail "wineboot failed"

step "Windows build in $build"
(cd "$root" && cmake --preset windows -DPS30_CORPUS_DIR="$corpus" >/dev/null && cmake --build --preset windows)

dll="$build/PS30Agent.dll"
psd_dll="$build/PSDAgent.dll"
exe="$build/cli/psd30.exe"
native_tool="$native/cli/psd30"
native_module="$native/libps30agent.so"
native_psd_module="$native/libpsdagent.so"
native_generator="$native/bench/ps30_large_document"
for f in "$dll" "$psd_dll" "$exe" "$native_tool" "$native_module" "$native_psd_module" "$native_generator"; do
  [ -f "$f" ] || fail "missing $f"
done

# ---- 2. the binaries' tables -----------------------------------------------
step "objdump -p PS30Agent.dll PSDAgent.dll"
system_dlls='^(kernel32|user32|advapi32|ntdll|msvcrt|ucrtbase|bcrypt|ole32|oleaut32|shell32|ws2_32|api-ms-win-.*)\.dll$'
check_imports() {  # file
  local imports bad
  imports=$("$objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p')
  echo "$(basename "$1") imports: $(echo $imports)"
  bad=$(echo "$imports" | tr 'A-Z' 'a-z' | grep -Ev "$system_dlls" || true)
  [ -z "$bad" ] || fail "$(basename "$1") imports non-system DLLs: $bad"
}
check_module() {  # DLL file
  local name headers exports expected_exports
  name=$(basename "$1")
  headers=$("$objdump" -p "$1")
  grep -q 'Magic.*(PE32)' <<<"$headers" || fail "$name is not a PE32 image"
  exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
            sed -n 's/^\s*\[ *[0-9]*\] //p' | LC_ALL=C sort)
  expected_exports=$(printf '%s\n' DllCanUnloadNow DllGetClassForm DllGetClassInfo DllGetClassObject \
                     DllGetInterface)
  [ "$exports" = "$expected_exports" ] || fail "$name exports: $(echo $exports)"
  echo "$name: PE32, exports $(echo $exports)"
  check_imports "$1"
}
check_module "$dll"
check_module "$psd_dll"
check_imports "$exe"

# ---- 3. tests under Wine ---------------------------------------------------

step "tests under Wine"
(cd "$root" && ctest --preset windows)

# ---- 4. conformance digests ------------------------------------------------
out="$build/conformance"
rm -rf "$out" && mkdir -p "$out"

# Runs a tool's digest over files (paths relative to the current directory), in
# batches that keep the Windows command line short. The tool may report failed
# files (status 1); anything else is an error.
digest() {  # output-file tool... -- files...
  local output=$1; shift
  local tool=() status
  while [ "$1" != -- ]; do tool+=("$1"); shift; done; shift
  : >"$output"
  while (($#)); do
    local batch=("${@:1:40}"); shift $((${#batch[@]}))
    status=0
    timeout 600 "${tool[@]}" "${batch[@]}" >>"$output" || status=$?
    [ "$status" -le 1 ] || fail "${tool[*]} exited with status $status"
  done
}

compare() {  # label a b
  if ! diff -u "$2" "$3" >"$out/$1.diff"; then
    echo "DIFFERENT: $1 ($(grep -c '^[-+][^-+]' "$out/$1.diff") lines), see $out/$1.diff" >&2
    head -n 20 "$out/$1.diff" >&2
    return 1
  fi
  echo "same: $1 ($(wc -l <"$2") lines)"
}

step "digests over the corpus"
# Every corpus file, in the order of an expectations file, then the files it does not name.
corpus_files_in_order_of() {  # expectations-file
  local -a files
  mapfile -t files < <(cut -f1 "$1" | awk '!seen[$0]++')
  while IFS= read -r f; do
    [[ " ${files[*]} " == *" $f "* ]] || files+=("$f")
  done < <(cd "$corpus/files" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  printf '%s\n' "${files[@]}"
}
mapfile -t corpus_files < <(corpus_files_in_order_of "$corpus/expected.tsv")
mapfile -t modern_files < <(corpus_files_in_order_of "$corpus/expected-modern.tsv")
(cd "$corpus/files" && digest "$out/corpus-native.tsv" "$native_tool" digest --plugin "$native_module" \
   -- "${corpus_files[@]}")
(cd "$corpus/files" && digest "$out/corpus-windows.tsv" wine "$exe" digest --plugin "$dll" \
   -- "${corpus_files[@]}")
(cd "$corpus/files" && digest "$out/corpus-psd-native.tsv" "$native_tool" digest --plugin "$native_psd_module" \
   -- "${modern_files[@]}")
(cd "$corpus/files" && digest "$out/corpus-psd-windows.tsv" wine "$exe" digest --plugin "$psd_dll" \
   -- "${modern_files[@]}")

# A placeholder document's composite is rendered from its layers, which supersedes
# its line in expected-modern.tsv: the native module's line stands in for it there
# (the native tests check that exactly those lines change).
(cd "$corpus/files" && for f in "${modern_files[@]}"; do
   "$native_tool" info --json --plugin "$native_psd_module" "$f" 2>/dev/null |
     grep -q '"placeholderComposite": true' && printf '%s\n' "$f"
 done) >"$out/placeholders.txt" || true
awk -F'\t' -v OFS='\t' '
  FILENAME == ARGV[1] { placeholder[$0] = 1; next }
  FILENAME == ARGV[2] { if ($2 == "composite") rendered[$1] = $0; next }
  ($1 in placeholder) && $2 == "composite" && ($1 in rendered) { print rendered[$1]; next }
  { print }' "$out/placeholders.txt" "$out/corpus-psd-native.tsv" "$corpus/expected-modern.tsv" \
  >"$out/expected-modern-rendered.tsv"

step "digests over the fixtures"
mapfile -t fixtures < <(cd "$root" && git ls-files -- '*.psd' 2>/dev/null ||
                        find samples tests -name '*.psd' 2>/dev/null | LC_ALL=C sort)
((${#fixtures[@]})) || fail "no fixtures found"
(cd "$root" && digest "$out/fixtures-native.tsv" "$native_tool" digest --plugin "$native_module" \
   -- "${fixtures[@]}")
(cd "$root" && digest "$out/fixtures-windows.tsv" wine "$exe" digest --plugin "$dll" -- "${fixtures[@]}")

# The exported pixels themselves, file for file (PAM: the Windows build has no PNG).
step "PAM export of the fixtures"
# layers.json holds the layer names, whose legacy encoding each platform takes
# from its own settings (the locale here, the ANSI code page under Wine): both
# tools are told the same one, the documents' Mac Roman.
export PSD30_NAME_ENCODING=macroman
(cd "$root" && "$native_tool" export --plugin "$native_module" --format pam --quiet -o "$out/pam-native" \
   "${fixtures[@]}" >/dev/null 2>&1) || [ $? -eq 1 ] || fail "native export failed"
(cd "$root" && wine "$exe" export --plugin "$dll" --format pam --quiet -o "$out/pam-windows" \
   "${fixtures[@]}" >/dev/null 2>&1) || [ $? -eq 1 ] || fail "Windows export failed"

# A document whose composite no single block of a 32-bit process can hold: the
# DLL delivers it row by row, as the native module does (the file is tens of MB,
# written a row at a time, and removed again).
step "digest of a 40000 x 40000 large document through PSDAgent.dll"
huge_name=generated-40000x40000.psb
"$native_generator" "$out/$huge_name" 40000 40000 psb
(cd "$out" && digest "$out/huge-native.tsv" "$native_tool" digest --plugin "$native_psd_module" -- "$huge_name")
(cd "$out" && digest "$out/huge-windows.tsv" wine "$exe" digest --plugin "$psd_dll" -- "$huge_name")
rm -f "$out/$huge_name"

status=0
if [ "$(cut -f2,3 "$out/huge-native.tsv")" != "$(printf 'composite\t0')" ]; then
  echo "NOT DELIVERED: the 40000 x 40000 composite under the native PSDAgent: $(cat "$out/huge-native.tsv")" >&2
  status=1
fi
compare huge-psd-windows-vs-native "$out/huge-native.tsv" "$out/huge-windows.tsv" || status=1
if diff -r "$out/pam-native" "$out/pam-windows" >"$out/pam.diff"; then
  echo "same: PAM export ($(find "$out/pam-windows" -type f | wc -l) files)"
else
  echo "DIFFERENT: PAM export, see $out/pam.diff" >&2
  status=1
fi
compare corpus-windows-vs-native "$out/corpus-native.tsv" "$out/corpus-windows.tsv" || status=1
compare corpus-windows-vs-expected "$corpus/expected.tsv" "$out/corpus-windows.tsv" || status=1
compare corpus-psd-windows-vs-native "$out/corpus-psd-native.tsv" "$out/corpus-psd-windows.tsv" || status=1
echo "placeholder composites rendered: $(wc -l <"$out/placeholders.txt")"
compare corpus-psd-windows-vs-expected "$out/expected-modern-rendered.tsv" "$out/corpus-psd-windows.tsv" || status=1
compare fixtures-windows-vs-native "$out/fixtures-native.tsv" "$out/fixtures-windows.tsv" || status=1
[ "$status" -eq 0 ] || fail "the Windows build's digests differ"
[ "$(source_state)" = "$sources_at_start" ] ||
  fail "the sources changed during the run, so the build may mix two versions of them: run it again"
echo "windows-check: all passed"
