# Shared by the bench scripts (sourced): timing a command, medians, ratios, and the installation
# project the install benchmarks build their packages from. Needs $work, a scratch folder.

# Runs a command under /usr/bin/time -v; prints "wall-seconds peak-KB cpu-seconds" (user + system)
# and fails when the command did. Its output goes to $work/command.log.
bench_timed() {
  /usr/bin/time -v -o "$work/time" "$@" >"$work/command.log" 2>&1 </dev/null || {
    echo "failed: $* ($(tail -n 5 "$work/command.log"))" >&2
    return 1
  }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
              /User time \(seconds\)/ || /System time \(seconds\)/ { cpu += $2 }
              /Maximum resident set size/ { kb = $2 } END { printf "%.2f %d %.2f\n", s, kb, cpu }' "$work/time"
}

# The median line of the lines read, by their first number (the lower middle one of an even
# count); with N, the median of their N-th column alone.
bench_median() {
  if [ $# -gt 0 ]; then awk -v c="$1" '{ print $c }'; else cat; fi |
    sort -n | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'
}

# a / b, 0 when b is 0.
bench_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > 0 ? a / b : 0) }'; }

# The installation project: one component "c" in the package "Data" whose files all go below the
# application's folder, with uninstall support, as a real installation has.
bench_write_project() {  # project folder
  cat >"$1/main.xml" <<'XML'
<?xml version="1.0"?>
<xo2project>
	<variables>
		<var name="AppID" value="TessalyBench"/>
		<var name="AppName" value="Bench"/>
		<var name="Uninstall" value="1"/>
		<var name="InstallPath" value="%ProgramFiles%\Bench"/>
	</variables>
	<components>
		<component id="c" package="Data">
			<files>
				<file src="*.*" dst="%InstallPath%\*.*"/>
			</files>
		</component>
	</components>
	<features>
		<feature id="All" name="All" required="1">
			<components>
				<component id="c"/>
			</components>
		</feature>
	</features>
	<packages>
		<package filename="setup"/>
		<package filename="Data"/>
	</packages>
</xo2project>
XML
}
