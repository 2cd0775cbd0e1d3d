# Reading of the settings the scripts take from the environment. Sourced by
# the scripts; a wrong value stops the script with a message naming the
# setting, the value and what is allowed, never replaced by a default.

# setting_text NAME DEFAULT: the value of NAME, or DEFAULT when unset or empty.
setting_text() {
  local value="${!1:-}"
  printf '%s' "${value:-$2}"
}

# setting_count NAME DEFAULT MIN: a whole number of at least MIN.
setting_count() {
  local name="$1" value
  value="$(setting_text "$1" "$2")"
  if ! [[ "$value" =~ ^[0-9]+$ ]] || (( 10#$value < $3 )); then
    echo "$(basename "$0"): $name=\"$value\" is not a whole number of at least $3" >&2
    exit 2
  fi
  printf '%s' "$((10#$value))"
}

# setting_choice NAME DEFAULT ALLOWED...: one of the allowed texts.
setting_choice() {
  local name="$1" value allowed
  value="$(setting_text "$1" "$2")"
  shift 2
  for allowed in "$@"; do
    [[ "$value" == "$allowed" ]] && { printf '%s' "$value"; return 0; }
  done
  echo "$(basename "$0"): $name=\"$value\" is not one of: $*" >&2
  exit 2
}
