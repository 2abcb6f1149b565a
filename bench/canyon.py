#!/usr/bin/python3
"""A synthetic submarine canyon for the back-analysis benchmark: a 14 by 8 km GeoTIFF (Float32,
20 m cells, projected metres) whose floor falls at 0.08 for 2 km, then at 0.03 to 5 km and at
0.005 beyond, the walls rising at 0.05 from a floor that meanders 600 m either side of the
grid's middle; and the thalweg as a CSV polyline (x,y), one vertex every 250 m.

  bench/canyon.py GRID.tif THALWEG.csv
"""
import math
import sys

import numpy
from osgeo import gdal, osr

WIDTH, HEIGHT, CELL = 14000.0, 8000.0, 20.0


def floor(x):
    return -200 - 0.08 * min(x, 2000) - 0.03 * min(max(x - 2000, 0), 3000) - 0.005 * max(x - 5000, 0)


def axis(x):
    return HEIGHT / 2 + 600 * math.sin(2 * math.pi * x / 7000)


def main(grid, thalweg):
    nx, ny = int(WIDTH / CELL), int(HEIGHT / CELL)
    xs = (numpy.arange(nx) + 0.5) * CELL
    ys = HEIGHT - (numpy.arange(ny) + 0.5) * CELL
    z = numpy.empty((ny, nx), dtype=numpy.float32)
    for i, x in enumerate(xs):
        z[:, i] = floor(x) + 0.05 * numpy.abs(ys - axis(x))
    ds = gdal.GetDriverByName("GTiff").Create(grid, nx, ny, 1, gdal.GDT_Float32)
    ds.SetGeoTransform((0, CELL, 0, HEIGHT, 0, -CELL))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32633)
    ds.SetProjection(srs.ExportToWkt())
    ds.GetRasterBand(1).WriteArray(z)
    ds = None
    with open(thalweg, "w") as f:
        f.write("x,y\n")
        for k in range(int((WIDTH - 2 * CELL) // 250) + 1):
            x = CELL + 250 * k
            f.write("%.1f,%.1f\n" % (x, axis(x)))


if __name__ == "__main__":
    main(*sys.argv[1:3])
