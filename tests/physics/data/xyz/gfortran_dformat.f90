! The copper hemisphere of make_fixtures.sh with its Uiso column, written as
! a Fortran program writes doubles: 1P,D22.13 (a D before the exponent).
program dformat
  implicit none
  double precision, parameter :: half = 3.615d0 / 2
  integer :: i, j, k, n
  double precision :: u
  n = 0
  do i = -2, 2
    do j = -2, 2
      do k = 0, 2
        if (mod(i + j + k + 6, 2) == 0 .and. half * sqrt(dble(i*i + j*j + k*k)) <= 2.6d0) n = n + 1
      end do
    end do
  end do
  write (*, '(I0)') n
  write (*, '(A)') 'Properties=species:S:1:pos:R:3:Uiso:R:1 pbc="F F F"'
  do i = -2, 2
    do j = -2, 2
      do k = 0, 2
        if (mod(i + j + k + 6, 2) == 0 .and. half * sqrt(dble(i*i + j*j + k*k)) <= 2.6d0) then
          u = 0.0085d0
          if (i == 0 .and. j == 0 .and. k == 0) u = 0.0123d0
          write (*, '(A2,1P,4D22.13)') 'Cu', i * half, j * half, k * half, u
        end if
      end do
    end do
  end do
end program dformat
