# Reads an export with xarray, as a user would, and writes what the tests compare with
# the slices of defslice: the dimension of the levels, the coordinates, and for every
# level its number, its TIME text and the bits of each of its values, row by row.
import sys

import numpy as np
import xarray as xr


def bits(values):
    return " ".join("%08x" % v for v in np.asarray(values, dtype=np.float32).ravel().view(np.uint32))


def main(path, out_path):
    ds = xr.open_dataset(path, decode_times=False)
    names = [name for name in ("change", "value") if name in ds.data_vars]
    dim = ds[names[0]].dims[0]
    assert ds[names[0]].dims[1:] == ("lat", "lon"), ds[names[0]].dims
    with open(out_path, "w") as out:
        out.write("%s %d %d %d %s\n" % (dim, ds.sizes[dim], ds.sizes["lat"], ds.sizes["lon"], ",".join(names)))
        out.write(bits(ds.lat.values) + "\n")
        out.write(bits(ds.lon.values) + "\n")
        out.write(bits(ds.time.values) + "\n")
        for k in range(ds.sizes[dim]):
            text = ds.time_text.values[k]
            if isinstance(text, bytes):
                text = text.decode()
            out.write("%d [%s]\n" % (int(ds.level.values[k]), text))
            for name in names:
                # One level, its values found by the coordinates of each point.
                level = ds[name].isel({dim: k})
                grid = level.sel(lat=ds.lat.values, lon=ds.lon.values)
                out.write(bits(grid.values) + "\n")


if __name__ == "__main__":
    # Pairs of paths: an export and the text to write for it (one interpreter for many).
    for k in range(1, len(sys.argv) - 1, 2):
        main(sys.argv[k], sys.argv[k + 1])
