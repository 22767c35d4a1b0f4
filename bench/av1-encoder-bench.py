#!/usr/bin/python3
# Encodes photos with avifenc (the same libavif the AVIF writer links) per AV1 encoder and speed
# over a quantizer sweep, decodes with avifdec and measures SSIM (scikit-image, RGB), CPU time of
# the encoder process and file size. Prints one CSV row per encode.
# Usage: bench/av1-encoder-bench.py OUTDIR IMAGE.png...
import os, subprocess, sys, tempfile
import numpy as np
from skimage.io import imread
from skimage.metrics import structural_similarity

CONFIGS = [("aom", 6, "444"), ("aom", 7, "444"), ("aom", 8, "444"), ("aom", 9, "444"),
           ("aom", 6, "420"), ("aom", 8, "420"), ("aom", 9, "420"),
           ("svt", 8, "420"), ("svt", 10, "420"), ("svt", 12, "420"),
           ("rav1e", 8, "444"), ("rav1e", 10, "444")]
QUANTIZERS = [16, 24, 32, 40, 48]

def cpu_of(cmd):
    pid = os.spawnvp(os.P_NOWAIT, cmd[0], cmd)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        raise RuntimeError(" ".join(cmd))
    return usage.ru_utime + usage.ru_stime

out = sys.argv[1]
print("image,codec,speed,yuv,q,bytes,cpu_s,ssim", flush=True)
for image in sys.argv[2:]:
    ref = imread(image)[:, :, :3]
    for codec, speed, yuv in CONFIGS:
        for q in QUANTIZERS:
            avif = os.path.join(out, "e.avif")
            png = os.path.join(out, "d.png")
            cmd = ["avifenc", "-j", "1", "-c", codec, "-s", str(speed), "-y", yuv,
                   "--min", str(q), "--max", str(q), image, avif]
            with open(os.devnull, "w") as null:
                cpu = cpu_of(["sh", "-c", " ".join(cmd) + " >/dev/null 2>&1"])
                subprocess.run(["avifdec", "-d", "8", avif, png], stdout=null, check=True)
            dec = imread(png)[:, :, :3]
            s = structural_similarity(ref, dec, channel_axis=2, data_range=255)
            print(f"{os.path.basename(image)},{codec},{speed},{yuv},{q},{os.path.getsize(avif)},"
                  f"{cpu:.3f},{s:.5f}", flush=True)
