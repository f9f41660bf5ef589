# The README's chart: median ratios with their p25-p75 spread, and each target.
# Called by report.py with: ratios, cookies (data files), out (PNG path), subtitle.
set terminal pngcairo size 1400,520 font "sans,10"
set output out
set multiplot title "VelmoranthHttp: medians of alternating rounds against the peer in the same run\n".subtitle
set style fill solid 0.6 border -1
set boxwidth 0.6
set grid ytics
set xtics rotate by -30 nomirror
set key below horizontal

# The ratio panel takes two thirds of the width: it has most of the rows.
set origin 0,0
set size 0.68,0.92
set title "Throughput against the peer (higher is better; A-E: same-job peer, -plain: plain peer)"
set yrange [0:1.25<*]
plot ratios using 0:2:xtic(1) with boxes lc rgb "#4477aa" title "median ratio", \
     '' using 0:2:3:4 with yerrorbars lc rgb "black" pt 0 title "p25-p75", \
     '' using 0:5 with points pt 9 ps 1.5 lc rgb "#cc3311" title "target", \
     1 with lines dt 2 lc rgb "gray" notitle

set origin 0.68,0
set size 0.32,0.92
set title "Cost per request against 10 cookies (lower is better)"
set yrange [0:*]
plot cookies using 0:2:xtic(1) with boxes lc rgb "#228833" title "median cost ratio", \
     '' using 0:2:3:4 with yerrorbars lc rgb "black" pt 0 title "p25-p75", \
     '' using 0:5 with points pt 11 ps 1.5 lc rgb "#cc3311" title "target"
unset multiplot
