#!/usr/bin/python3
# The tables of bench/av1-encoder-choice.md from the CSV of av1-encoder-bench.py: for each photo,
# the SSIM that aom speed 6 reaches at a quantizer, and what each encoder and speed needs to reach
# it (file size and processor time interpolated between the two quantizers around it).
# Usage: bench/av1-encoder-table.py bench/data/av1-encoder-bench.csv
import csv, math, collections, sys
rows=list(csv.DictReader(open(sys.argv[1])))
data=collections.defaultdict(list)
for r in rows: data[(r['image'],r['codec'],int(r['speed']),r['yuv'])].append((int(r['q']),int(r['bytes']),float(r['cpu_s']),float(r['ssim'])))
images=['mosaic.png','retina.png','hubble.png']
configs=[]
for r in rows:
  k=(r['codec'],int(r['speed']),r['yuv'])
  if k not in configs: configs.append(k)
def interp(points, target):
  pts=sorted(points,key=lambda p:p[3])
  for a,b in zip(pts,pts[1:]):
    if a[3]<=target<=b[3]:
      t=(target-a[3])/(b[3]-a[3]) if b[3]>a[3] else 0
      return math.exp(math.log(a[1])+t*(math.log(b[1])-math.log(a[1]))), a[2]+t*(b[2]-a[2]), a[0]+t*(b[0]-a[0])
  return None
for refq in (20, 24, 32, 40):
  def base_ssim(img):
    pts={p[0]:p for p in data[(img,'aom',6,'444')]}
    if refq in pts: return pts[refq][3]
    lo,hi=pts[16],pts[24]; t=(refq-16)/8; return lo[3]+t*(hi[3]-lo[3])
  targets={img:base_ssim(img) for img in images}
  base={img:interp(data[(img,'aom',6,'444')],targets[img]) for img in images}
  print(f"\n#### Similarity of aom speed 6 at quantizer {refq} (SSIM " + ", ".join(f"{i.split('.')[0]} {targets[i]:.4f}" for i in images) + ")\n")
  print("| encoder | speed | YUV | " + " | ".join(f"{i.split('.')[0]}: size vs aom 6, CPU s" for i in images) + " | mean size | mean CPU s |")
  print("|"+"---|"*(5+len(images)))
  for c in configs:
    cells=[];rel=[];cpus=[]
    for img in images:
      v=interp(data[(img,)+c],targets[img])
      if not v: cells.append("not reached"); continue
      rel.append(v[0]/base[img][0]); cpus.append(v[1])
      cells.append(f"{(v[0]/base[img][0]-1)*100:+.1f}%, {v[1]:.2f}")
    m = f"{(math.exp(sum(map(math.log,rel))/len(rel))-1)*100:+.1f}%" + ("" if len(rel)==len(images) else f" ({len(rel)} of {len(images)})") if rel else "-"
    mc = f"{sum(cpus)/len(cpus):.2f}" if cpus else "-"
    print(f"| {c[0]} | {c[1]} | {c[2]} | "+" | ".join(cells)+f" | {m} | {mc} |")
