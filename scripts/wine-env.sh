# Environment for running the Windows program under Wine. Source it:
#   . scripts/wine-env.sh
# Russian locale, so that Wine's ANSI code page is 1251 (the program's texts
# are stored in it); without the glibc locale ru_RU.UTF-8 Wine falls back to
# 1252 and Cyrillic turns into '?'. scripts/setup.sh generates the locale.
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installer prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ru_RU.UTF-8
export LC_ALL=ru_RU.UTF-8
export WINEPREFIX="${WINEPREFIX:-${HOME:-/tmp}/.wine-zemro2}"
