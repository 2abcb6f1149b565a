"""examples/notebooks/back-analysis.ipynb, executed end to end, so that it never rots."""

import os

import nbformat
from nbclient import NotebookClient

from conftest import SOURCE_DIR

NOTEBOOK = os.path.join(SOURCE_DIR, "examples", "notebooks", "back-analysis.ipynb")


def test_the_back_analysis_notebook_runs_to_its_end_and_finds_the_yield_strength():
    nb = nbformat.read(NOTEBOOK, as_version=4)
    client = NotebookClient(nb, timeout=600, kernel_name="python3",
                            resources={"metadata": {"path": os.path.dirname(NOTEBOOK)}})
    client.execute()
    outputs = [o for cell in nb.cells if cell.cell_type == "code" for o in cell.outputs]
    assert not [o for o in outputs if o.output_type == "error"]
    text = "".join(o.get("text", "") for o in outputs if o.output_type == "stream")
    assert "tau_y = " in text and "gives a runout of 1791" in text
    figures = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(figures) == 2  # the runout against the yield strength, the fitted run
