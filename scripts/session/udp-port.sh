# Sourced by the test and benchmark scripts: UDP ports of this machine.
#   free_udp_port   prints a UDP port nobody holds; status 1 when it found none
#   listening PORT  true while a socket is bound to UDP port PORT
listening() { ss -Hlun "sport = :$1" | grep -q .; }
free_udp_port() {
  # bash cannot bind-test a UDP port, so take one from the ephemeral range that ss does not list.
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 30000))
    listening "$p" || { echo "$p"; return 0; }
  done
  return 1
}
