#!/bin/bash
# A reconstruction spread over four processes of a Slurm cluster, each with
# eight cores: every process reconstructs one block of the slices on its own
# threads, within its own SINOGRAM_MEGABYTES, and writes it into the one
# volume, which replaces an earlier one only when every process is done.
#
#   sbatch examples/slurm_job.sh my_parameters.par
#
#SBATCH --job-name=zef_darez
#SBATCH --nodes=2
#SBATCH --ntasks=4
#SBATCH --cpus-per-task=8
#SBATCH --mem-per-cpu=2G
#SBATCH --time=04:00:00
#SBATCH --output=zef_darez_%j.log

set -euo pipefail
parameters=${1:?give the parameter file}

# Each process takes the cores Slurm gives its task (its CPU set); the
# program's INFO line shows how many threads that is. The volume's folder
# must be shared by all nodes.
srun --cpu-bind=cores zef_darez "$parameters"
